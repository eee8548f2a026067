// Fuzz target: the host adapter table of SCSIMGR, any text.
//
// What a table that parses must be: at least one entry, every host adapter and
// SCSI ID within 0..7, no HBA:ID twice, every URI one the URI check accepts. A
// table refused always says why.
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

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  std::vector<scsimgr::TableEntry> entries;
  std::string error;
  if (!scsimgr::ParseAdapterTable(text, entries, error)) {
    Require(!error.empty(), "a table was refused without a reason");
    return 0;
  }
  Require(!entries.empty(), "a table without entries was accepted");
  std::set<std::pair<int, int>> seen;
  for (const scsimgr::TableEntry& entry : entries) {
    Require(entry.adapter <= scsimgr::kMaxAdapter && entry.id <= scsimgr::kMaxTargetId, "an address out of range");
    Require(seen.insert({entry.adapter, entry.id}).second, "an HBA:ID listed twice");
    std::string why;
    Require(scsimgr::CheckUri(entry.uri, why).has_value(), "an entry whose URI the check refuses");
    Require(entry.uri.find_first_of(" \t;") == std::string::npos, "a URI holding a separator");
  }
  return 0;
}
