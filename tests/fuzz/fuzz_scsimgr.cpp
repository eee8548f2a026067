// Fuzz target: the host adapter table of SCSIMGR, any text.
//
// What a table that parses must be: at least one entry, every host adapter and
// SCSI ID within 0..7, no HBA:ID twice, every URI one the URI check accepts. A
// table refused always says why.
//
// The same text then gets an iSCSI entry with a CHAP secret typed into its URI,
// where it does not belong: the table is refused, and the reason, which quotes
// the entry, never shows the secret. The input up to its first NUL is the rest of
// the table, up to the next NUL the user name (without the characters that end a
// user name or an entry), after it what follows the '@'.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "scsimgr/adapter_table.h"

namespace {

void Require(bool holds, const char* what) {
  if (holds) return;
  std::fprintf(stderr, "SCSIMGR: %s\n", what);
  std::abort();
}

constexpr std::string_view kSecret = "S3cr3tW0rd";

// The table with an entry whose URI holds the secret.
std::string WithSecretEntry(std::string_view text) {
  size_t end = std::min(text.find('\0'), text.size());
  std::string_view others = text.substr(0, end);
  std::string_view rest = end < text.size() ? text.substr(end + 1) : std::string_view{};
  size_t userEnd = std::min(rest.find('\0'), rest.size());
  std::string user;
  for (char c : rest.substr(0, userEnd)) {
    if (std::string_view(" \t;=:@/").find(c) == std::string_view::npos) user += c;
  }
  std::string_view after = userEnd < rest.size() ? rest.substr(userEnd + 1) : std::string_view{};
  return std::string(others) + " 0:7=iscsi://" + user + ":" + std::string(kSecret) + "@" + std::string(after);
}

void CheckSecretIsNotShown(std::string_view text) {
  const std::string table = WithSecretEntry(text);
  // The same characters typed anywhere else in the table are no secret.
  if (table.find(kSecret) != table.rfind(kSecret)) return;
  std::vector<scsimgr::TableEntry> entries;
  std::string error;
  Require(!scsimgr::ParseAdapterTable(table, entries, error), "a URI with a secret was accepted");
  Require(error.find(kSecret) == std::string::npos, "the refusal shows the secret");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  CheckSecretIsNotShown(text);
  std::vector<scsimgr::TableEntry> entries;
  std::string error;
  if (!scsimgr::ParseAdapterTable(text, entries, error)) {
    Require(!error.empty(), "a table was refused without a reason");
    return 0;
  }
  Require(!entries.empty(), "a table without entries was accepted");
  std::set<std::pair<int, int>> seen;
  for (const scsimgr::TableEntry& entry : entries) {
    Require(entry.Adapter <= scsimgr::kMaxAdapter && entry.Id <= scsimgr::kMaxTargetId, "an address out of range");
    Require(seen.insert({entry.Adapter, entry.Id}).second, "an HBA:ID listed twice");
    std::string why;
    Require(scsimgr::CheckUri(entry.Uri, why).has_value(), "an entry whose URI the check refuses");
    Require(entry.Uri.find_first_of(" \t;") == std::string::npos, "a URI holding a separator");
  }
  return 0;
}
