// The host adapter table: which device answers at which host adapter and SCSI ID,
// as the SCSIMGR environment variable lists them ("HBA:ID=URI", entries separated
// by blanks or ';').
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace scsimgr {

constexpr uint8_t kMaxAdapter = 7;
constexpr uint8_t kMaxTargetId = 7;

enum class UriKind { Sim, Iscsi, Sg };

struct TableEntry {
  uint8_t Adapter = 0;
  uint8_t Id = 0;
  std::string Uri;
};

// The kind of device a URI names, when its syntax is right; otherwise the reason in error.
//   sim:DIR                               a simulated drive kept in DIR
//   iscsi://[user@]host[:port]/IQN/LUN     an iSCSI logical unit
//   sg:/dev/sgN, sg:/dev/sdX               a Linux SCSI device
std::optional<UriKind> CheckUri(std::string_view uri, std::string& error);

// The whole table; false with the reason in error (the word "none", a bad entry,
// an HBA:ID listed twice, or no entry at all).
bool ParseAdapterTable(std::string_view text, std::vector<TableEntry>& entries, std::string& error);

}  // namespace scsimgr
