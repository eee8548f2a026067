// What the drive keeps across power cycles, and its file.
//
// The file is a list of tagged sections closed by a CRC-32, replaced as a whole:
// written to a temporary file, flushed, then renamed over the old one, so a drive
// stopped at any moment finds either the old or the new contents. Sections this
// firmware does not know are carried along unchanged.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <map>
#include <span>
#include <string>
#include <vector>

namespace simdrive {

struct Identity {
  std::string serial;            // 10 characters: inquiry page 80h
  std::string firmwareRevision;  // 4 characters: standard inquiry bytes 32 to 35
  std::string hdaNumber;         // 10 characters: HDA sequence number, page E0h
  std::string productNumber;     // 10 characters, page E0h
  std::string scsiFirmware;      // 10 characters, page E0h
  std::string esdiFirmware;      // 10 characters, page E0h
  std::string jumpers;           // 8 characters, page E0h bytes 48 to 55
  uint8_t scsiId = 0;            // the ID the drive answers to on its bus
  uint8_t definition = 2;        // 1 SCSI-1, 2 SCSI-2 operating definition
};

// One defect in physical sector form; sector FFFFFFFFh stands for the whole track.
struct DefectEntry {
  uint32_t cylinder = 0;
  uint8_t head = 0;
  uint32_t sector = 0;
};

// Access counters of one head, or of the volume (area FFh).
struct AreaCounters {
  uint8_t area = 0xFF;
  uint8_t accessCode = 0;
  uint64_t blocksAccessed = 0;
  uint16_t firstRetries = 0;
  uint16_t multipleRetries = 0;
};

struct DataErrorEntry {
  uint32_t lba = 0;
  uint8_t errorValue = 0;  // recovered/unrecoverable, header/data field bits
  uint8_t count = 0;
  std::array<uint8_t, 4> deviceError{};
};

struct HardwareErrorEntry {
  uint32_t lba = 0;
  uint8_t vendorStatus = 0;
  uint8_t deviceStatus = 0;
  uint8_t accessCount = 0;
  std::array<uint8_t, 4> deviceError{};
};

struct Logs {
  std::vector<AreaCounters> counters;
  std::vector<DataErrorEntry> dataErrors;
  std::vector<HardwareErrorEntry> hardwareErrors;
};

struct Nvram {
  Identity identity;
  std::map<uint8_t, std::vector<uint8_t>> savedPages;  // page code -> page bytes (code byte first)
  std::vector<DefectEntry> primaryDefects;
  std::vector<DefectEntry> grownDefects;
  Logs logs;
  std::array<uint8_t, 256> pcaMemory{};  // the circuit board's configuration memory
  std::array<uint8_t, 512> hdaMemory{};  // the head-disk assembly's memory
  std::map<uint16_t, std::vector<uint8_t>> foreignSections;  // kept as found
};

enum class NvramLoad { Loaded, Missing, Damaged };

NvramLoad LoadNvram(const std::filesystem::path& file, Nvram& nvram, std::string& error);
bool SaveNvram(const std::filesystem::path& file, const Nvram& nvram, std::string& error);

// The bytes of the file, and their reading back (exposed for tests of damage).
std::vector<uint8_t> EncodeNvram(const Nvram& nvram);
bool DecodeNvram(std::span<const uint8_t> bytes, Nvram& nvram, std::string& error);

}  // namespace simdrive
