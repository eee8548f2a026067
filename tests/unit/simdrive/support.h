// Helpers shared by the simulated drive tests: scratch directories, CDBs, and
// reading sense data.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <array>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "simdrive/drive.h"

namespace simtest {

namespace fs = std::filesystem;
using simdrive::DataDirection;
using simdrive::Drive;
using simdrive::Outcome;

// A directory under the temporary directory, removed with everything in it.
class TempDir {
 public:
  TempDir() {
    // mkdtemp rewrites the six X's in place, so the pattern has to be a writable string;
    // afterwards it holds the name of the directory made.
    std::string pattern = (fs::temp_directory_path() / "simdrive-test-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    Path_ = pattern;
  }
  ~TempDir() {
    // The error_code overload keeps the destructor from throwing; a directory that cannot be
    // removed is left behind silently.
    std::error_code ec;
    fs::remove_all(Path_, ec);
  }
  const fs::path& Path() const { return Path_; }
  fs::path operator/(const std::string& name) const { return Path_ / name; }

 private:
  fs::path Path_;
};

inline simdrive::CreateOptions Options(const std::string& product, uint64_t blocks = 20000) {
  simdrive::CreateOptions o;
  o.ProductId = product;
  o.Blocks = blocks;
  return o;
}

// Creates the drive's files and then opens them. A failure is recorded without ending the test and
// gives nullptr, so callers check the pointer before using it. The drive returned still has its
// power-on unit attention pending.
inline std::unique_ptr<Drive> MakeDrive(const fs::path& dir, const simdrive::CreateOptions& options = Options("ZQ2085S")) {
  std::string error;
  if (!simdrive::CreateDrive(dir, options, error)) {
    ADD_FAILURE() << "CreateDrive: " << error;
    return nullptr;
  }
  auto drive = Drive::Open(dir, error);
  if (!drive) ADD_FAILURE() << "Open: " << error;
  return drive;
}

// Opens a directory that already holds a drive, typically after its drive.ini was edited. Without
// a clock the shorter Open is called, which leaves the choice of clock to the drive. A clock that
// captures a test's variable by reference needs that variable to outlive the drive.
inline std::unique_ptr<Drive> OpenDrive(const fs::path& dir, simdrive::ClockFunction clock = nullptr) {
  std::string error;
  auto drive = clock ? Drive::Open(dir, error, clock) : Drive::Open(dir, error);
  if (!drive) ADD_FAILURE() << "Open: " << error;
  return drive;
}

// A file that cannot be opened reads as an empty string. Binary mode keeps the bytes as they are.
inline std::string ReadFile(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Replaces the whole content. The stream is closed on return, so a reader that follows sees the
// new text.
inline void WriteFile(const fs::path& file, const std::string& text) {
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out << text;
}

// Appends text to drive.ini (a [faults] section is last in what create writes).
inline void AddToIni(const fs::path& dir, const std::string& lines) {
  WriteFile(dir / "drive.ini", ReadFile(dir / "drive.ini") + lines + "\n");
}

// A drive made by MakeDrive without modelled times: "timing = none".
inline void TimeNothing(const fs::path& dir) {
  std::string ini = ReadFile(dir / "drive.ini");
  const std::string mechanical = "timing = mechanical";
  // The replace below would throw if the line were missing. ASSERT leaves only this helper, so the
  // calling test carries on with the failure recorded.
  ASSERT_NE(ini.find(mechanical), std::string::npos);
  WriteFile(dir / "drive.ini", ini.replace(ini.find(mechanical), mechanical.size(), "timing = none"));
}

using Cdb = std::vector<uint8_t>;

inline Cdb Cdb6(uint8_t op, uint8_t b1 = 0, uint8_t b2 = 0, uint8_t b3 = 0, uint8_t b4 = 0) {
  return {op, b1, b2, b3, b4, 0};
}

// Address and length go in big-endian: Read10(0xFFFFFF, 1) becomes 28 00 00 FF FF FF 00 00 01 00.
inline Cdb Cdb10(uint8_t op, uint8_t b1, uint32_t lba, uint16_t length, uint8_t b6 = 0) {
  return {op,
          b1,
          static_cast<uint8_t>(lba >> 24),
          static_cast<uint8_t>(lba >> 16),
          static_cast<uint8_t>(lba >> 8),
          static_cast<uint8_t>(lba),
          b6,
          static_cast<uint8_t>(length >> 8),
          static_cast<uint8_t>(length),
          0};
}

inline Cdb Read10(uint32_t lba, uint16_t blocks) { return Cdb10(0x28, 0, lba, blocks); }
inline Cdb Write10(uint32_t lba, uint16_t blocks) { return Cdb10(0x2A, 0, lba, blocks); }
inline Cdb Verify10(uint32_t lba, uint16_t blocks, bool byteCheck = false) {
  return Cdb10(0x2F, byteCheck ? 0x02 : 0, lba, blocks);
}
inline Cdb TestUnitReady() { return Cdb6(0x00); }
inline Cdb RequestSense(uint8_t allocation = 64) { return Cdb6(0x03, 0, 0, 0, allocation); }
inline Cdb Inquiry(uint8_t allocation, bool evpd = false, uint8_t page = 0) {
  return Cdb6(0x12, evpd ? 1 : 0, page, 0, allocation);
}
// The page control takes the top two bits of byte 2 and the page code the lower six, so control 2
// with page 3Fh gives BFh. Control has to stay within 0 to 3.
inline Cdb ModeSense6(uint8_t page, uint8_t control, uint8_t allocation = 255) {
  return Cdb6(0x1A, 0, static_cast<uint8_t>(control << 6 | page), 0, allocation);
}
inline Cdb ModeSense10(uint8_t page, uint8_t control, uint16_t allocation = 1024) {
  // Byte 2 is the top byte of the address in Cdb10, so the page is put there after the CDB is
  // built with address 0.
  Cdb c = Cdb10(0x5A, 0, 0, allocation);
  c[2] = static_cast<uint8_t>(control << 6 | page);
  return c;
}
// 10h is the page format bit and bit 0 asks for the pages to be saved: byte 1 is 11h with save,
// 10h without.
inline Cdb ModeSelect6(uint8_t length, bool save) { return Cdb6(0x15, static_cast<uint8_t>(0x10 | (save ? 1 : 0)), 0, 0, length); }
inline Cdb ReadCapacity() { return Cdb10(0x25, 0, 0, 0); }
inline Cdb SendDiagnostic(uint8_t flags, uint16_t length) {
  return Cdb6(0x1D, flags, 0, static_cast<uint8_t>(length >> 8), static_cast<uint8_t>(length));
}
inline Cdb ReceiveDiagnostic(uint16_t allocation) {
  return Cdb6(0x1C, 0, 0, static_cast<uint8_t>(allocation >> 8), static_cast<uint8_t>(allocation));
}

// Runs a CDB with a buffer; data-in by default.
inline Outcome Exec(Drive& d, const Cdb& cdb, std::span<uint8_t> data = {}, uint8_t lun = 0,
                   DataDirection dir = DataDirection::FromDevice) {
  return d.Execute(lun, cdb, data, dir);
}
// A vector matches this overload exactly, so it is chosen over the conversion to a span; a call
// without a buffer can only reach the one above.
inline Outcome Exec(Drive& d, const Cdb& cdb, std::vector<uint8_t>& data, uint8_t lun = 0) {
  return d.Execute(lun, cdb, data, DataDirection::FromDevice);
}
inline Outcome Send(Drive& d, const Cdb& cdb, std::vector<uint8_t>& data) {
  return d.Execute(0, cdb, data, DataDirection::ToDevice);
}

// Fixed-format sense fields.
inline uint8_t Key(const Outcome& o) { return o.Sense[2] & 0x0F; }
inline uint8_t Asc(const Outcome& o) { return o.Sense[12]; }
inline uint8_t Ascq(const Outcome& o) { return o.Sense[13]; }
inline bool InfoValid(const Outcome& o) { return (o.Sense[0] & 0x80) != 0; }
// Meaningful only when InfoValid holds. Each shifted byte is widened first, because 80h shifted by
// 24 as a plain int would reach the sign bit.
inline uint32_t Info(const Outcome& o) {
  return uint32_t{o.Sense[3]} << 24 | uint32_t{o.Sense[4]} << 16 | uint32_t{o.Sense[5]} << 8 | o.Sense[6];
}
// Reads width bytes, at most 8, most significant first: 12 34 gives 1234h. The span must reach at
// least to at + width.
inline uint64_t BE(std::span<const uint8_t> b, size_t at, size_t width) {
  uint64_t v = 0;
  for (size_t i = 0; i < width; ++i) v = v << 8 | b[at + i];
  return v;
}
inline void PutBE(std::span<uint8_t> b, size_t at, size_t width, uint64_t v) {
  // Fills from the last byte backwards. The test comes before the decrement, so the unsigned index
  // stops at 0; bits of v above the width are dropped.
  for (size_t i = width; i-- > 0; v >>= 8) b[at + i] = static_cast<uint8_t>(v);
}

// "KEY/ASC/ASCQ" of a CHECK CONDITION, "GOOD" or the status in hex otherwise.
inline std::string Condition(const Outcome& o) {
  char buf[32];
  // The sense bytes are read only for CHECK CONDITION, giving for example "5/21/00"; a reservation
  // conflict reads "status 18".
  if (o.Status == 0x02) {
    std::snprintf(buf, sizeof buf, "%X/%02X/%02X", Key(o), Asc(o), Ascq(o));
  } else if (o.Status == 0) {
    std::snprintf(buf, sizeof buf, "GOOD");
  } else {
    std::snprintf(buf, sizeof buf, "status %02X", o.Status);
  }
  return buf;
}

// Takes the unit attention a drive raises at power on, checking that it is one.
inline void ClearPowerOnAttention(Drive& d) {
  // TEST UNIT READY is used because INQUIRY would leave the attention pending.
  const Outcome o = Exec(d, TestUnitReady());
  EXPECT_EQ(Condition(o), "6/29/00");
}

// A drive made and past its power-on unit attention.
inline std::unique_ptr<Drive> ReadyDrive(const fs::path& dir, const simdrive::CreateOptions& options = Options("ZQ2085S")) {
  auto d = MakeDrive(dir, options);
  if (d) ClearPowerOnAttention(*d);
  return d;
}

inline ino_t Inode(const fs::path& file) {
  // Starts zeroed, so a file that cannot be examined normally shows as inode 0.
  struct stat st {};
  ::stat(file.c_str(), &st);
  return st.st_ino;
}

}  // namespace simtest

namespace simtest {

// What a drive.ini says about the geometry, read independently of the drive.
struct IniGeometry {
  uint32_t Cylinders = 0, Heads = 0, Spare = 0;
  std::vector<std::array<uint32_t, 3>> Zones;     // first, last, sectors per track
  std::vector<std::array<uint32_t, 2>> ReservedRanges;  // first, last

  // Both ends of a range are reserved.
  bool Reserved(uint32_t c) const {
    for (const auto& r : ReservedRanges) {
      if (c >= r[0] && c <= r[1]) return true;
    }
    return false;
  }
  // The first zone that holds the cylinder decides; a cylinder in no zone has 0 sectors.
  uint32_t SectorsOn(uint32_t c) const {
    for (const auto& z : Zones) {
      if (c >= z[0] && c <= z[1]) return z[2];
    }
    return 0;
  }
  // Spare sectors are taken off each track: 4 heads with 100 sectors and 2 spare give 392 blocks a
  // cylinder. The subtraction is unsigned, so each cylinder that is not reserved must lie in a
  // zone with at least Spare sectors.
  uint64_t UserBlocks() const {
    uint64_t n = 0;
    for (uint32_t c = 0; c < Cylinders; ++c) {
      if (!Reserved(c)) n += uint64_t{Heads} * (SectorsOn(c) - Spare);
    }
    return n;
  }
};

// Tries each line against each pattern and ignores section headers and other keys. A repeated
// single value overwrites the earlier one, while zones and reserved ranges accumulate in file
// order.
inline IniGeometry ReadIniGeometry(const fs::path& dir) {
  IniGeometry g;
  std::istringstream in(ReadFile(dir / "drive.ini"));
  std::string line;
  while (std::getline(in, line)) {
    unsigned a = 0, b = 0, c = 0;
    if (std::sscanf(line.c_str(), "cylinders = %u", &a) == 1) g.Cylinders = a;
    if (std::sscanf(line.c_str(), "heads = %u", &a) == 1) g.Heads = a;
    if (std::sscanf(line.c_str(), "spare_sectors = %u", &a) == 1) g.Spare = a;
    if (std::sscanf(line.c_str(), "zone = %u-%u %u", &a, &b, &c) == 3) g.Zones.push_back({a, b, c});
    if (line.rfind("reserved = ", 0) == 0) {
      // 11 is the length of "reserved = ". A list such as "0-3, 900-910" gives two ranges; the
      // blank in the scan format skips the space after the comma.
      std::istringstream list(line.substr(11));
      std::string item;
      while (std::getline(list, item, ',')) {
        if (std::sscanf(item.c_str(), " %u-%u", &a, &b) == 2) g.ReservedRanges.push_back({a, b});
      }
    }
  }
  return g;
}

}  // namespace simtest
