#include "scsimgr/adapter_table.h"

#include <algorithm>
#include <cctype>
#include <filesystem>

namespace scsimgr {

namespace {

bool IsSeparator(char c) { return c == ' ' || c == '\t' || c == ';'; }

bool AllDigits(std::string_view text) {
  return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// A decimal number from 0 to max, no sign, at most five digits.
std::optional<uint32_t> SmallNumber(std::string_view text, uint32_t max) {
  if (!AllDigits(text) || text.size() > 5) return std::nullopt;
  uint32_t value = 0;
  for (char c : text) value = value * 10 + static_cast<uint32_t>(c - '0');
  if (value > max) return std::nullopt;
  return value;
}

bool StartsWith(std::string_view text, std::string_view prefix) { return text.substr(0, prefix.size()) == prefix; }

// host[:port], the host a name, an IPv4 address or a bracketed IPv6 address.
bool CheckHostPort(std::string_view hostPort, std::string& error) {
  std::string_view host = hostPort;
  std::string_view port;  // with its ':'
  if (StartsWith(hostPort, "[")) {
    size_t close = hostPort.find(']');
    host = hostPort.substr(0, close == std::string_view::npos ? close : close + 1);
    port = close == std::string_view::npos ? std::string_view{} : hostPort.substr(close + 1);
    if (close == std::string_view::npos || close == 1) {
      error = "a bracketed IPv6 address is [ADDRESS]";
      return false;
    }
  } else if (size_t colon = hostPort.find(':'); colon != std::string_view::npos) {
    host = hostPort.substr(0, colon);
    port = hostPort.substr(colon);
  }
  if (host.empty()) {
    error = "the host is missing";
    return false;
  }
  if (port.empty()) return true;
  std::optional<uint32_t> number = port.front() == ':' ? SmallNumber(port.substr(1), 65535) : std::nullopt;
  if (!number || *number == 0) {
    error = "the port must be a number from 1 to 65535";
    return false;
  }
  return true;
}

// The user part of an iSCSI URI runs up to its last '@' (a target name holds none),
// so a secret typed after "user:" is found even when it holds a '/' or an '@'.
constexpr std::string_view kIscsiScheme = "iscsi://";

std::optional<size_t> SecretStart(std::string_view rest) {
  size_t at = rest.rfind('@');
  if (at == std::string_view::npos) return std::nullopt;
  size_t colon = rest.substr(0, at).find(':');
  if (colon == std::string_view::npos) return std::nullopt;
  return colon + 1;
}

// Whether what follows host[:port] has the /IQN/LUN shape of a whole entry.
bool HasTargetAndLun(std::string_view rest) {
  size_t slash = rest.find('/');
  return slash != std::string_view::npos && rest.rfind('/') != slash;
}

// Where the port of host[:port]/... starts (after its ':'), when it has one.
std::optional<size_t> PortStart(std::string_view rest) {
  size_t from = 0;
  if (StartsWith(rest, "[")) {
    from = rest.find(']');
    if (from == std::string_view::npos) return std::nullopt;
  }
  size_t colon = rest.find(':', from);
  if (colon == std::string_view::npos || colon > rest.find('/')) return std::nullopt;
  return colon + 1;
}

// An entry as a refusal may quote it, with any secret typed into an iSCSI URI shown
// as "***". The table is cut at blanks and ';', and so is a secret that holds one:
// the refused entry is then only the first piece, "iscsi://user:SECR", with no '@'
// to tell the secret from a port. So whatever follows the ':' is masked to the end
// of the entry unless the entry has the shape of a whole one: a number for a port,
// or a user part followed by host, IQN and LUN.
std::string Quotable(std::string_view entry) {
  size_t scheme = entry.find(kIscsiScheme);
  if (scheme == std::string_view::npos) return std::string(entry);
  size_t restStart = scheme + kIscsiScheme.size();
  std::string_view rest = entry.substr(restStart);
  auto maskedFrom = [&](size_t start, std::string_view tail) {
    return std::string(entry.substr(0, restStart + start)) + "***" + std::string(tail);
  };
  if (std::optional<size_t> secret = SecretStart(rest)) {
    std::string_view tail = rest.substr(rest.rfind('@'));
    return maskedFrom(*secret, HasTargetAndLun(tail) ? tail : std::string_view{});
  }
  std::optional<size_t> port = PortStart(rest);
  if (!port) return std::string(entry);
  std::string_view portText = rest.substr(*port, rest.find('/', *port) - *port);
  if (AllDigits(portText) && HasTargetAndLun(rest)) return std::string(entry);
  return maskedFrom(*port, {});
}

bool CheckIscsi(std::string_view rest, std::string& error) {
  if (SecretStart(rest)) {
    error = "a CHAP secret does not belong in the URI (set SCSIMGR_CHAP_SECRET)";
    return false;
  }
  size_t slash = rest.find('/');
  size_t lastSlash = rest.rfind('/');
  if (slash == std::string_view::npos || lastSlash == slash) {
    error = "an iSCSI device is iscsi://[user@]host[:port]/IQN/LUN";
    return false;
  }
  std::string_view authority = rest.substr(0, slash);
  std::string_view iqn = rest.substr(slash + 1, lastSlash - slash - 1);
  std::string_view lun = rest.substr(lastSlash + 1);
  if (size_t at = authority.rfind('@'); at != std::string_view::npos) {
    if (at == 0) {
      error = "the user name before '@' is missing";
      return false;
    }
    authority = authority.substr(at + 1);
  }
  if (!CheckHostPort(authority, error)) return false;
  if (iqn.empty()) {
    error = "the target name (IQN) is missing";
    return false;
  }
  if (!SmallNumber(lun, 16383)) {
    error = "the LUN must be a number from 0 to 16383";
    return false;
  }
  return true;
}

bool CheckSg(std::string_view path, std::string& error) {
  auto named = [&](std::string_view prefix, auto isPart) {
    if (!StartsWith(path, prefix) || path.size() == prefix.size()) return false;
    std::string_view tail = path.substr(prefix.size());
    return std::all_of(tail.begin(), tail.end(), isPart);
  };
  if (named("/dev/sg", [](char c) { return c >= '0' && c <= '9'; }) ||
      named("/dev/sd", [](char c) { return c >= 'a' && c <= 'z'; })) {
    return true;
  }
  error = "a Linux SCSI device is sg:/dev/sgN or sg:/dev/sdX";
  return false;
}

bool ParseEntry(std::string_view text, TableEntry& entry, std::string& error) {
  size_t equals = text.find('=');
  size_t colon = text.find(':');
  if (equals == std::string_view::npos || colon == std::string_view::npos || colon > equals) {
    error = "an entry is HBA:ID=URI";
    return false;
  }
  std::optional<uint32_t> adapter = SmallNumber(text.substr(0, colon), kMaxAdapter);
  std::optional<uint32_t> id = SmallNumber(text.substr(colon + 1, equals - colon - 1), kMaxTargetId);
  if (!adapter) {
    error = "the host adapter number must be 0 to " + std::to_string(kMaxAdapter);
    return false;
  }
  if (!id) {
    error = "the SCSI ID must be 0 to " + std::to_string(kMaxTargetId);
    return false;
  }
  entry.Adapter = static_cast<uint8_t>(*adapter);
  entry.Id = static_cast<uint8_t>(*id);
  entry.Uri = std::string(text.substr(equals + 1));
  return CheckUri(entry.Uri, error).has_value();
}

bool IsNone(std::string_view text) {
  size_t first = text.find_first_not_of(" \t;");
  size_t last = text.find_last_not_of(" \t;");
  if (first == std::string_view::npos) return false;
  std::string word(text.substr(first, last - first + 1));
  std::transform(word.begin(), word.end(), word.begin(), [](unsigned char c) { return std::tolower(c); });
  return word == "none";
}

}  // namespace

std::optional<UriKind> CheckUri(std::string_view uri, std::string& error) {
  if (StartsWith(uri, "sim:")) {
    if (uri.size() == 4) {
      error = "a simulated drive is sim:DIR, and DIR is missing";
      return std::nullopt;
    }
    return UriKind::Sim;
  }
  if (StartsWith(uri, kIscsiScheme)) {
    if (!CheckIscsi(uri.substr(kIscsiScheme.size()), error)) return std::nullopt;
    return UriKind::Iscsi;
  }
  if (StartsWith(uri, "sg:")) {
    if (!CheckSg(uri.substr(3), error)) return std::nullopt;
    return UriKind::Sg;
  }
  error = uri.empty() ? "the URI after '=' is missing"
                      : "unknown kind of device (sim:DIR, iscsi://host/IQN/LUN or sg:/dev/sgN)";
  return std::nullopt;
}

namespace {

// A drive directory as the file system sees it: links followed, "." and ".."
// and a trailing "/" gone.
std::filesystem::path DriveDirectory(const std::string& dir) {
  std::error_code ec;
  std::filesystem::path path = std::filesystem::weakly_canonical(dir, ec);
  if (ec) path = dir;
  path = path.lexically_normal();
  if (!path.has_filename() && path != path.root_path()) path = path.parent_path();
  return path;
}

bool SameSimulatedDrive(const std::string& a, const std::string& b) {
  if (a.rfind("sim:", 0) != 0 || b.rfind("sim:", 0) != 0) return false;
  return DriveDirectory(a.substr(4)) == DriveDirectory(b.substr(4));
}

}  // namespace

bool ParseAdapterTable(std::string_view text, std::vector<TableEntry>& entries, std::string& error) {
  entries.clear();
  if (IsNone(text)) {
    error = "SCSIMGR is \"none\": no SCSI devices are to be used";
    return false;
  }
  size_t position = 0;
  while (position < text.size()) {
    if (IsSeparator(text[position])) {
      ++position;
      continue;
    }
    size_t end = position;
    while (end < text.size() && !IsSeparator(text[end])) ++end;
    std::string_view item = text.substr(position, end - position);
    position = end;
    TableEntry entry;
    std::string why;
    if (!ParseEntry(item, entry, why)) {
      error = "SCSIMGR entry \"" + Quotable(item) + "\": " + why;
      return false;
    }
    for (const TableEntry& other : entries) {
      if (other.Adapter == entry.Adapter && other.Id == entry.Id) {
        error = "SCSIMGR lists " + std::to_string(entry.Adapter) + ":" + std::to_string(entry.Id) + " twice";
        return false;
      }
      // Two places answered by one simulated drive would each write its nvram over
      // the other's.
      if (SameSimulatedDrive(other.Uri, entry.Uri)) {
        error = "SCSIMGR lists the simulated drive " + entry.Uri.substr(4) + " twice (" +
                std::to_string(other.Adapter) + ":" + std::to_string(other.Id) + " and " +
                std::to_string(entry.Adapter) + ":" + std::to_string(entry.Id) + ")";
        return false;
      }
    }
    entries.push_back(std::move(entry));
  }
  if (entries.empty()) {
    error = "SCSIMGR lists no devices (unset it for the built-in simulated drives)";
    return false;
  }
  return true;
}

}  // namespace scsimgr
