// drive.ini: what a drive is (model, capacity, geometry) and which faults it shows.
#pragma once

#include <bitset>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "faults.h"
#include "geometry.h"

namespace simdrive {

struct DriveConfig {
  std::string Vendor;    // inquiry vendor identification, up to 8 characters
  std::string Product;   // inquiry product identification, up to 16 characters
  uint64_t Blocks = 0;   // logical blocks the drive reports
  uint16_t BlockLength = 512;
  // Whether requests take the time the mechanism would (seeks, rotation, transfer),
  // or complete as fast as the host serves the media file ("timing = none").
  bool MechanicalTiming = true;
  // Sense data in descriptor format (response code 72h) instead of the family's
  // fixed format ("sense = descriptor"), as a drive with D_SENSE set answers.
  bool DescriptorSense = false;
  // Mode pages the drive does not have ("absent_pages = 03, 04"), as drives that
  // report no format or geometry page: MODE SENSE leaves them out of all pages
  // and refuses them asked for alone, MODE SELECT refuses them.
  std::bitset<64> AbsentPages;
  GeometrySpec Geometry;
  simdrive::Faults Faults;
};

constexpr uint16_t kMinBlockLength = 256;
constexpr uint16_t kMaxBlockLength = 4096;
// The most blocks a drive.ini may give: 2^48, far beyond what a sparse media.img
// on any file system holds (ext4 files end at 16 TiB), and with any block length
// a byte offset a 64-bit file offset takes.
constexpr uint64_t kMaxBlocks = uint64_t{1} << 48;

// Reads and checks drive.ini. A file without a [geometry] section gets the model's
// native geometry. False with "line N: ..." or another reason when it is not usable.
bool ReadDriveConfig(std::string_view text, DriveConfig& config, std::string& error);

// The text of drive.ini for a configuration, with comments that explain its keys.
std::string WriteDriveConfig(const DriveConfig& config);

// Checks an inquiry text field: printable ASCII, 1 to `width` characters.
bool CheckInquiryText(std::string_view text, size_t width, const char* what, std::string& error);

// The vendor and product of drive.ini may give any byte as \xHH (and a backslash as
// \\), so a drive whose inquiry strings carry control characters can be made, as
// a broken or hostile device would send them. The text decoded; nothing when an
// escape is malformed.
std::optional<std::string> DecodeInquiryEscapes(std::string_view text);
// The other way: bytes outside 20h-7Eh, and the backslash, as escapes.
std::string EncodeInquiryEscapes(std::string_view text);

}  // namespace simdrive
