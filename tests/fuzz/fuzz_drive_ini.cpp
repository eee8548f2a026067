// Fuzz target: drive.ini, any text.
//
// A file that is accepted describes a drive that exists: written out again and
// read back it gives the same drive, and a drive made from it opens and answers
// the commands every identification sends (INQUIRY, MODE SENSE of all pages,
// READ CAPACITY) and reads its first and last blocks, without touching anything
// outside the buffers it was given.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "config.h"
#include "harness.h"
#include "simdrive/drive.h"

namespace fs = std::filesystem;

namespace {

void Require(bool holds, const char* what, const std::string& detail = "") {
  if (holds) return;
  std::fprintf(stderr, "drive.ini: %s %s\n", what, detail.c_str());
  std::abort();
}

// Drives of more blocks than this are parsed and written back, but not opened:
// their media file would be as large.
constexpr uint64_t kLargestOpenedBytes = uint64_t{1} << 30;

void OpenAndAsk(const std::string& ini, const simdrive::DriveConfig& config) {
  if (uint64_t{config.Blocks} * config.BlockLength > kLargestOpenedBytes) return;
  fs::path dir = fuzz::WorkDir() / "drive";
  fs::remove_all(dir);
  fs::create_directories(dir);
  fuzz::WriteFile(dir / "drive.ini", {reinterpret_cast<const uint8_t*>(ini.data()), ini.size()});
  std::string error;
  std::unique_ptr<simdrive::Drive> drive = simdrive::Drive::Open(dir, error);
  // The geometry may still be refused as a whole (zones against cylinders, say).
  if (!drive) {
    Require(!error.empty(), "a drive that does not open, without a reason");
    return;
  }
  const uint32_t last = config.Blocks - 1;
  const std::vector<std::vector<uint8_t>> cdbs = {
      {0x00, 0, 0, 0, 0, 0},                     // TEST UNIT READY: takes the unit attention
      {0x12, 0, 0, 0, 255, 0},                   // INQUIRY
      {0x1A, 0, 0x3F, 0, 255, 0},                // MODE SENSE(6), all pages
      {0x25, 0, 0, 0, 0, 0, 0, 0, 0, 0},         // READ CAPACITY
      {0x28, 0, 0, 0, 0, 0, 0, 0, 1, 0},         // READ(10) block 0
      {0x28, 0, static_cast<uint8_t>(last >> 24), static_cast<uint8_t>(last >> 16), static_cast<uint8_t>(last >> 8),
       static_cast<uint8_t>(last), 0, 0, 1, 0},  // READ(10) the last block
  };
  std::vector<uint8_t> data(4096);
  for (const std::vector<uint8_t>& cdb : cdbs) {
    simdrive::Outcome out = drive->Execute(0, cdb, data, simdrive::DataDirection::FromDevice);
    Require(out.Transferred <= data.size(), "a transfer longer than the buffer");
    Require(out.SenseLength <= out.Sense.size(), "sense longer than its array");
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::WorkDir();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  simdrive::DriveConfig config;
  std::string error;
  if (!simdrive::ReadDriveConfig(text, config, error)) {
    Require(!error.empty(), "a file was refused without a reason");
    return 0;
  }
  const std::string written = simdrive::WriteDriveConfig(config);
  simdrive::DriveConfig again;
  Require(simdrive::ReadDriveConfig(written, again, error), "the file written back is refused:", error);
  Require(simdrive::WriteDriveConfig(again) == written, "the file written back reads as another drive");
  OpenAndAsk(written, config);
  return 0;
}
