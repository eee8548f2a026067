#include "scsimgr/iscsi/iscsi_address.h"

#include "scsimgr/adapter_table.h"

namespace scsimgr::iscsi {

namespace {

constexpr std::string_view kScheme = "iscsi://";

// A port is given unless the host ends without one: "host", "[::1]".
bool HasPort(std::string_view hostPort) {
  if (hostPort.front() == '[') return hostPort.find("]:") != std::string_view::npos;
  return hostPort.find(':') != std::string_view::npos;
}

}  // namespace

std::optional<IscsiAddress> ParseIscsiUri(std::string_view uri, std::string& error) {
  // The table's own check says what is wrong with an entry; what passes it splits cleanly.
  if (CheckUri(uri, error) != UriKind::Iscsi) {
    if (error.empty()) error = "not an iSCSI device";
    return std::nullopt;
  }
  std::string_view rest = uri.substr(kScheme.size());
  size_t slash = rest.find('/');
  size_t lastSlash = rest.rfind('/');
  std::string_view authority = rest.substr(0, slash);
  IscsiAddress address;
  if (size_t at = authority.rfind('@'); at != std::string_view::npos) {
    address.User = std::string(authority.substr(0, at));
    authority = authority.substr(at + 1);
  }
  address.Portal = std::string(authority);
  if (!HasPort(authority)) address.Portal += std::string(":") + kDefaultPort;
  address.Target = std::string(rest.substr(slash + 1, lastSlash - slash - 1));
  for (char c : rest.substr(lastSlash + 1)) address.Lun = address.Lun * 10 + static_cast<uint32_t>(c - '0');
  return address;
}

}  // namespace scsimgr::iscsi
