// The drive's non-volatile memory: its file format, atomic replacement, damage,
// and writing it only when something persistent changes.
#include <sys/stat.h>

#include "nvram.h"
#include "support.h"

namespace simtest {
namespace {

// Gives the round-trip and damage tests one filled memory. Values such as 0xFFFFFFFF sit at the
// edge of a 32-bit field, so a section that narrows or drops one does not compare equal
// afterwards.
simdrive::Nvram Sample() {
  simdrive::Nvram nv;
  nv.Identity = {"3200A00042", "D412", "H000000007", "ZQ2085S", "SCSI D412", "ESDI D412", "00011000", 5, 1};
  nv.SavedPages[0x01] = {0x81, 0x0A, 0xC0, 0x21, 22, 0, 0, 0, 8, 0, 0xFF, 0xFF};
  nv.PrimaryDefects = {{100, 2, 17}, {2000, 8, 0xFFFFFFFF}};
  nv.GrownDefects = {{7, 0, 3}};
  nv.Logs.Counters = {{0xFF, 5, 0x0000010000ull, 3, 1}, {2, 1, 77, 0, 0}};
  nv.Logs.DataErrors = {{4096, 0x14, 2, {0x05, 0x12, 0x00, 0x01}}};
  nv.Logs.HardwareErrors = {{0xFFFFFFFF, 0x44, 0x21, 7, {1, 2, 3, 4}}};
  // Neighbouring bytes differ (0x5A, 0x5B, 0x58, ...), so a copy that is shifted or cut short
  // cannot match. The next loop uses another pattern, which keeps the two memories from passing
  // for each other.
  for (size_t i = 0; i < nv.PcaMemory.size(); ++i) nv.PcaMemory[i] = static_cast<uint8_t>(i ^ 0x5A);
  for (size_t i = 0; i < nv.HdaMemory.size(); ++i) nv.HdaMemory[i] = static_cast<uint8_t>(i * 3);
  nv.ForeignSections[900] = {1, 2, 3};  // written by a later firmware
  return nv;
}

TEST(Nvram, EverySectionRoundTripsAndUnknownSectionsAreKept) {
  const simdrive::Nvram nv = Sample();
  simdrive::Nvram back;
  std::string error;
  ASSERT_TRUE(simdrive::DecodeNvram(simdrive::EncodeNvram(nv), back, error)) << error;
  EXPECT_EQ(back.Identity.Serial, "3200A00042");
  EXPECT_EQ(back.Identity.ScsiId, 5);
  EXPECT_EQ(back.Identity.Definition, 1);
  EXPECT_EQ(back.Identity.Jumpers, "00011000");
  EXPECT_EQ(back.SavedPages, nv.SavedPages);
  ASSERT_EQ(back.PrimaryDefects.size(), 2u);
  EXPECT_EQ(back.PrimaryDefects[1].Sector, 0xFFFFFFFFu);
  EXPECT_EQ(back.PrimaryDefects[1].Cylinder, 2000u);
  ASSERT_EQ(back.GrownDefects.size(), 1u);
  ASSERT_EQ(back.Logs.Counters.size(), 2u);
  EXPECT_EQ(back.Logs.Counters[0].BlocksAccessed, 0x10000u);
  ASSERT_EQ(back.Logs.DataErrors.size(), 1u);
  EXPECT_EQ(back.Logs.DataErrors[0].DeviceError, (std::array<uint8_t, 4>{0x05, 0x12, 0x00, 0x01}));
  ASSERT_EQ(back.Logs.HardwareErrors.size(), 1u);
  EXPECT_EQ(back.Logs.HardwareErrors[0].AccessCount, 7);
  EXPECT_EQ(back.PcaMemory, nv.PcaMemory);
  EXPECT_EQ(back.HdaMemory, nv.HdaMemory);
  EXPECT_EQ(back.ForeignSections, nv.ForeignSections);
  // Comparing the encoded bytes also covers encoded fields that no line above looks at, such as
  // the head of a defect, and shows that encoding equal contents gives equal files.
  EXPECT_EQ(simdrive::EncodeNvram(back), simdrive::EncodeNvram(nv));
}

TEST(Nvram, AnyDamageIsDetected) {
  const auto good = simdrive::EncodeNvram(Sample());
  simdrive::Nvram out;
  std::string error;
  // Each round starts from a fresh copy, so exactly one bit is wrong at a time. The step of 7
  // samples the whole file, from its first byte on, without decoding once per byte.
  for (size_t at = 0; at < good.size(); at += 7) {
    auto bad = good;
    bad[at] ^= 0x10;
    EXPECT_FALSE(simdrive::DecodeNvram(bad, out, error)) << "flipped byte " << at;
  }
  // The cuts are an empty file, a few bytes, half, and all but the last byte. Writing size_t{0}
  // gives the list one element type, which the loop needs to compile.
  for (size_t keep : {size_t{0}, size_t{5}, good.size() / 2, good.size() - 1}) {
    EXPECT_FALSE(simdrive::DecodeNvram(std::span(good).first(keep), out, error)) << "cut to " << keep;
  }
}

TEST(Nvram, ALeftoverTemporaryFileDoesNotDisturbOpeningOrSaving) {
  TempDir dir;
  auto options = Options("ZQ2085S");
  options.Serial = "KEEPME0001";
  ASSERT_NE(MakeDrive(dir.Path(), options), nullptr);
  // A drive stopped while replacing its nvram leaves the half-written new file,
  // named for the process that wrote it; the next owner clears it away.
  const std::string old = ReadFile(dir / "nvram");
  const fs::path leftover = dir / "nvram.tmp-4000000";
  WriteFile(leftover, old.substr(0, old.size() / 3));
  auto d = OpenDrive(dir.Path());
  ASSERT_NE(d, nullptr);
  EXPECT_NE(d->Summary().find("KEEPME0001"), std::string::npos);
  EXPECT_FALSE(fs::exists(leftover));
  // Matches on the prefix alone, so a temporary file counts whichever process number ends its
  // name.
  auto temporaries = [&] {
    size_t count = 0;
    for (const auto& entry : fs::directory_iterator(dir.Path())) {
      count += entry.path().filename().string().starts_with("nvram.tmp") ? 1 : 0;
    }
    return count;
  };
  // The next save goes through the temporary file and leaves none behind.
  ClearPowerOnAttention(*d);
  std::vector<uint8_t> data(255);
  ASSERT_EQ(Condition(Exec(*d, ModeSense6(0x01, 0), data)), "GOOD");
  // Byte 0 of the mode data is a length that does not count itself, hence the + 1: a value of 23
  // means 24 bytes, made of a 4-byte header, an 8-byte block descriptor and a 12-byte page.
  std::vector<uint8_t> list(data.begin(), data.begin() + data[0] + 1);
  // The length byte is reserved in MODE SELECT, so it goes back as zero.
  list[0] = 0;
  // The page starts at 4 + 8 = 12. Masking its first byte leaves the page code alone: 0x81 becomes
  // 0x01.
  list[12] &= 0x3F;
  list[15] = 0x2C;  // retry count
  ASSERT_EQ(Condition(d->Execute(0, ModeSelect6(static_cast<uint8_t>(list.size()), true), list, DataDirection::ToDevice)), "GOOD");
  EXPECT_EQ(temporaries(), 0u);
  // The drive must be closed before the next open, because a directory has one owner at a time.
  // Assigning straight to d would open the new drive while the old one still lives.
  d.reset();
  WriteFile(leftover, "garbage");
  d = OpenDrive(dir.Path());
  ASSERT_NE(d, nullptr);
  EXPECT_NE(d->Summary().find("KEEPME0001"), std::string::npos);
  EXPECT_NE(d->Summary().find("Saved pages  01h"), std::string::npos);
}

TEST(Nvram, ADamagedFileIsAnErrorAndAMissingOneIsRebuilt) {
  TempDir dir;
  ASSERT_NE(MakeDrive(dir.Path()), nullptr);
  std::string bytes = ReadFile(dir / "nvram");
  // A single flipped bit keeps the file's length, so only a check of the contents can notice it.
  bytes[bytes.size() / 2] ^= 0x01;
  WriteFile(dir / "nvram", bytes);
  std::string error;
  EXPECT_EQ(Drive::Open(dir.Path(), error), nullptr);
  EXPECT_NE(error.find("checksum"), std::string::npos) << error;

  fs::remove(dir / "nvram");
  auto d = OpenDrive(dir.Path());
  ASSERT_NE(d, nullptr);
  EXPECT_TRUE(fs::exists(dir / "nvram"));
  std::vector<uint8_t> serial(14);
  ASSERT_EQ(Condition(Exec(*d, Inquiry(14, true, 0x80), serial)), "GOOD");
  // Page 80h is a 4-byte header followed by the serial, and byte 3 holds the serial's length: 4 +
  // 10 fills the 14 bytes asked for.
  EXPECT_EQ(serial[3], 10);
}

TEST(Nvram, OnlyPersistentChangesRewriteIt) {
  TempDir dir;
  auto d = ReadyDrive(dir.Path());
  ASSERT_NE(d, nullptr);
  // A save puts a new file in place of the old one, so a changed inode number reveals it even when
  // the contents come out the same.
  const ino_t before = Inode(dir / "nvram");
  std::vector<uint8_t> data(64 * 512, 7);
  ASSERT_EQ(Condition(Send(*d, Write10(10, 64), data)), "GOOD");
  ASSERT_EQ(Condition(Exec(*d, Read10(10, 64), data)), "GOOD");
  std::vector<uint8_t> page(255);
  ASSERT_EQ(Condition(Exec(*d, ModeSense6(0x08, 0), page)), "GOOD");
  std::vector<uint8_t> list(page.begin(), page.begin() + page[0] + 1);
  list[0] = 0;
  list[12] &= 0x3F;
  // Byte 14 is byte 2 of the page. XOR makes the bit differ from its current value whatever that
  // is, and the list is kept for the saving MODE SELECT at the end.
  list[14] ^= 0x04;  // write cache enable
  ASSERT_EQ(Condition(d->Execute(0, ModeSelect6(static_cast<uint8_t>(list.size()), false), list, DataDirection::ToDevice)), "GOOD");
  d->ResetDevice();
  // The first command after a reset may report a unit attention, so its result is not checked; it
  // clears the way for the stop and start that follow.
  Exec(*d, TestUnitReady());
  Exec(*d, Cdb6(0x1B, 0, 0, 0, 0));
  Exec(*d, Cdb6(0x1B, 0, 0, 0, 1));
  EXPECT_EQ(Inode(dir / "nvram"), before);
  // Saving the same values that are saved already changes nothing either.
  ASSERT_EQ(Condition(Exec(*d, ModeSense6(0x0A, 0), page)), "GOOD");
  std::vector<uint8_t> same(page.begin(), page.begin() + page[0] + 1);
  same[0] = 0;
  same[12] &= 0x3F;
  ASSERT_EQ(Condition(d->Execute(0, ModeSelect6(static_cast<uint8_t>(same.size()), true), same, DataDirection::ToDevice)), "GOOD");
  EXPECT_EQ(Inode(dir / "nvram"), before);
  // The list sent earlier without Save now goes with it. Its toggled bit differs from the saved
  // value, so the file has to be replaced, which also proves that the inode check can see a save.
  ASSERT_EQ(Condition(d->Execute(0, ModeSelect6(static_cast<uint8_t>(list.size()), true), list, DataDirection::ToDevice)), "GOOD");
  EXPECT_NE(Inode(dir / "nvram"), before);
}

}  // namespace
}  // namespace simtest
