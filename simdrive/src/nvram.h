// What the drive keeps across power cycles, and its file.
//
// The file is a list of tagged sections closed by a CRC-32, replaced as a whole:
// written to a temporary file, flushed, then renamed over the old one, so a drive
// stopped at any moment finds either the old or the new contents. Sections this
// firmware does not know are carried along unchanged.
#pragma once

#include <array>
#include <compare>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace simdrive {

constexpr uint8_t kScsiIdSet = 0x08;

struct Identity {
  std::string Serial;            // 10 characters: inquiry page 80h
  std::string FirmwareRevision;  // 4 characters: standard inquiry bytes 32 to 35
  std::string HdaNumber;         // 10 characters: HDA sequence number, page E0h
  std::string ProductNumber;     // 10 characters, page E0h
  std::string ScsiFirmware;      // 10 characters, page E0h
  std::string EsdiFirmware;      // 10 characters, page E0h
  std::string Jumpers;           // 8 characters, page E0h bytes 48 to 55
  // The SCSI ID setting CHANGE ID stores, as its C1h form carries it: with bit 3
  // (kScsiIdSet) the drive answers at bits 0-2, else where its jumpers put it.
  uint8_t ScsiId = 0;
  uint8_t Definition = 2;        // 1 SCSI-1, 2 SCSI-2 operating definition
};

// One defect in physical sector form; sector FFFFFFFFh stands for the whole track.
struct DefectEntry {
  uint32_t Cylinder = 0;
  uint8_t Head = 0;
  uint32_t Sector = 0;
  auto operator<=>(const DefectEntry&) const = default;  // by cylinder, head, sector
};

// Access counters of one head, or of the volume (area FFh).
struct AreaCounters {
  uint8_t Area = 0xFF;
  uint8_t AccessCode = 0;       // class of `seeks`: 0 none, 1 one, 2 up to 10, ...
  uint64_t BlocksAccessed = 0;
  uint16_t FirstRetries = 0;
  uint16_t MultipleRetries = 0;
  uint64_t Seeks = 0;           // accesses that began with a seek to this area
};

// Error addresses are kept both ways: the block, and where on the medium the
// drive was (cylinder high, cylinder low, head, sector) when the error happened.
struct DataErrorEntry {
  uint32_t Lba = 0;
  uint8_t ErrorValue = 0;  // recovered/unrecoverable, header/data field bits
  uint8_t Count = 0;
  std::array<uint8_t, 4> DeviceError{};
  std::array<uint8_t, 4> Physical{};
};

struct HardwareErrorEntry {
  uint32_t Lba = 0;
  uint8_t VendorStatus = 0;
  uint8_t DeviceStatus = 0;
  uint8_t AccessCount = 0;
  std::array<uint8_t, 4> DeviceError{};
  std::array<uint8_t, 4> Physical{};
};

struct Logs {
  std::vector<AreaCounters> Counters;
  std::vector<DataErrorEntry> DataErrors;
  std::vector<HardwareErrorEntry> HardwareErrors;
};

// The firmware the drive runs, as its last download left it: the revision record
// as it was sent (a force mark AAh kept), the size and the 32-bit sum of the image.
struct FirmwareRecord {
  std::array<uint8_t, 4> RevisionRecord{};
  uint32_t ImageBytes = 0;
  uint32_t ImageSum = 0;
};

// One physical head's servo calibration, as its last alignment left it.
struct HeadCalibration {
  int16_t Temperature = 0;  // 1/256 degree, when the head was aligned
  int8_t Offset = 0;        // DC offset left at that temperature, 1/128 track
  uint8_t Iterations = 0;   // passes the alignment took
};

// The servo's calibration: the seed of the heads' own behaviour and one entry per
// physical head. No heads: the drive has not calibrated itself yet.
struct ServoCalibration {
  uint64_t Seed = 0;
  std::vector<HeadCalibration> Heads;
};

struct Nvram {
  simdrive::Identity Identity;
  std::map<uint8_t, std::vector<uint8_t>> SavedPages;  // page code -> page bytes (code byte first)
  std::vector<DefectEntry> PrimaryDefects;
  std::vector<DefectEntry> GrownDefects;
  // The defects the last format laid the medium out around (absent until the
  // drive's first power on has written its factory primary list).
  std::optional<std::vector<DefectEntry>> FormattedDefects;
  simdrive::Logs Logs;
  std::array<uint8_t, 256> PcaMemory{};  // the circuit board's configuration memory
  std::array<uint8_t, 512> HdaMemory{};  // the head-disk assembly's memory
  FirmwareRecord Firmware;
  ServoCalibration Servo;
  // Sector images recorded by WRITE FULL or WRITE LONG that differ from what the
  // drive records itself (altered_images.h), by physical address:
  // cylinder << 40 | head << 32 | sector.
  std::map<uint64_t, std::vector<uint8_t>> AlteredImages;
  std::map<uint16_t, std::vector<uint8_t>> ForeignSections;  // kept as found
};

enum class NvramLoad { Loaded, Missing, Damaged };

NvramLoad LoadNvram(const std::filesystem::path& file, Nvram& nvram, std::string& error);
bool SaveNvram(const std::filesystem::path& file, const Nvram& nvram, std::string& error);

// The bytes of the file, and their reading back (exposed for tests of damage).
std::vector<uint8_t> EncodeNvram(const Nvram& nvram);
bool DecodeNvram(std::span<const uint8_t> bytes, Nvram& nvram, std::string& error);

}  // namespace simdrive
