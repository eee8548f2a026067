// INQUIRY pages, READ CAPACITY, the drive's data buffer and the self-test.
#include "support.h"

namespace simtest {
namespace {

// The end is exclusive and padding blanks are kept, so expected strings must include them.
std::string Text(const std::vector<uint8_t>& d, size_t from, size_t to) { return {d.begin() + from, d.begin() + to}; }

TEST(Inquiry, VitalProductPagesCarryTheDrivesIdentity) {
  TempDir dir;
  auto options = Options("ZQ3140S");
  options.Serial = "3140G00077";
  auto d = MakeDrive(dir.Path(), options);
  ASSERT_NE(d, nullptr);
  // Filled with 0xEE so that bytes the drive did not write cannot pass for zeros of the answer.
  std::vector<uint8_t> p(255, 0xEE);
  Outcome o = Exec(*d, Inquiry(255, true, 0x00), p);
  ASSERT_EQ(Condition(o), "GOOD");
  // Four header bytes and three page codes. The 255 bytes asked for are an upper limit, not the
  // length of the answer.
  EXPECT_EQ(o.Transferred, 7u);
  EXPECT_EQ(std::vector<uint8_t>(p.begin(), p.begin() + 7), (std::vector<uint8_t>{0, 0, 0, 3, 0x00, 0x80, 0xE0}));

  o = Exec(*d, Inquiry(255, true, 0xE0), p);
  ASSERT_EQ(Condition(o), "GOOD");
  EXPECT_EQ(p[1], 0xE0);
  // The length byte leaves out the 4-byte header: 52 + 4 = 56.
  EXPECT_EQ(p[3] + 4u, o.Transferred);
  EXPECT_EQ(o.Transferred, 56u);
  // Copied out now because p is reused by the commands below. The number is not known beforehand,
  // so the page is checked against what the drive's own summary says.
  const std::string hda = Text(p, 18, 28);
  EXPECT_NE(d->Summary().find("HDA number   " + hda), std::string::npos) << d->Summary();
  EXPECT_EQ(Text(p, 8, 18), "ZQ3140S   ");
  EXPECT_EQ(Text(p, 28, 38), "SCSI G611 ");
  EXPECT_EQ(Text(p, 48, 56), "00011000");

  std::vector<uint8_t> std_(255, 0);
  ASSERT_EQ(Condition(Exec(*d, Inquiry(255), std_)), "GOOD");
  EXPECT_EQ(Text(std_, 32, 36), "G611");
  EXPECT_EQ(std_[0], 0x00);
  // Additional length, counted from byte 5 on: 31 + 5 makes the standard answer 36 bytes, just
  // enough to include the revision at 32 to 35.
  EXPECT_EQ(std_[4], 31);
  EXPECT_EQ(std_[7] & 0x20, 0x20);  // class G: 16-bit wide bus

  EXPECT_EQ(Condition(Exec(*d, Inquiry(255, true, 0x83), p)), "5/24/00");
  // A page code without the bit that asks for vital product data is refused, even though page 0x80
  // itself exists.
  EXPECT_EQ(Condition(Exec(*d, Inquiry(255, false, 0x80), p)), "5/24/00");
  EXPECT_EQ(Condition(Exec(*d, Cdb6(0x12, 0x02, 0, 0, 36), p)), "5/24/00");  // CmdDt: not supported
  // The LUN bits of byte 1 are not the command's business.
  EXPECT_EQ(Condition(Exec(*d, Cdb6(0x12, 0x20 | 0x01, 0x80, 0, 255), p)), "GOOD");
  EXPECT_EQ(Text(p, 4, 14), "3140G00077");
}

TEST(ReadCapacity, LastBlockOrLastBlockOfTheCylinder) {
  TempDir dir;
  auto d = ReadyDrive(dir.Path(), Options("ZQ1120S", 0));  // class B: one zone, arithmetic holds
  ASSERT_NE(d, nullptr);
  const IniGeometry ini = ReadIniGeometry(dir.Path());
  // User sectors of one cylinder, spares taken off. A single zone makes this number hold for the
  // whole drive.
  const uint64_t perCylinder = uint64_t{ini.Heads} * (ini.Zones[0][2] - ini.Spare);
  std::vector<uint8_t> cap(8);
  Cdb pmi = ReadCapacity();
  // With this bit set the drive answers with the last block before a cylinder change, counted from
  // the given address, and not with the end of the medium.
  pmi[8] = 1;
  for (uint64_t lba : {uint64_t{0}, perCylinder - 1, perCylinder, 5 * perCylinder + 17}) {
    PutBE(std::span(pmi), 2, 4, lba);
    ASSERT_EQ(Condition(Exec(*d, pmi, cap)), "GOOD");
    // Rounds up to the end of the cylinder. At 100 blocks per cylinder, block 99 gives 99, block
    // 100 gives 199 and block 517 gives 599.
    EXPECT_EQ(BE(cap, 0, 4), (lba / perCylinder + 1) * perCylinder - 1);
  }
  Cdb noPmi = ReadCapacity();
  noPmi[5] = 1;  // an address without PMI
  EXPECT_EQ(Condition(Exec(*d, noPmi, cap)), "5/24/00");
}

// Builds on the 10-byte form but overwrites its address and length fields: here byte 2 is the
// buffer id, and offset and length take three bytes each.
Cdb BufferCdb(uint8_t op, uint8_t mode, uint32_t offset, uint32_t length, uint8_t id = 0) {
  Cdb c = Cdb10(op, mode, 0, 0);
  c[2] = id;
  PutBE(std::span(c), 3, 3, offset);
  PutBE(std::span(c), 6, 3, length);
  return c;
}

TEST(Buffer, DataWrittenToTheBufferReadsBackAndLeavesTheMediumAlone) {
  TempDir dir;
  auto d = ReadyDrive(dir.Path());
  ASSERT_NE(d, nullptr);
  std::vector<uint8_t> out(1000);
  // Neighbouring bytes differ and the pattern repeats only after 256 bytes, so data returned from
  // a slightly wrong offset would not match.
  for (size_t i = 0; i < out.size(); ++i) out[i] = static_cast<uint8_t>(i * 7);
  ASSERT_EQ(Condition(Send(*d, BufferCdb(0x3B, 2, 5000, 1000), out)), "GOOD");
  std::vector<uint8_t> in(1000, 0);
  const Outcome r = Exec(*d, BufferCdb(0x3C, 2, 5000, 1000), in);
  ASSERT_EQ(Condition(r), "GOOD");
  EXPECT_EQ(in, out);

  // The combined form: a 4-byte header with the capacity, then the data from offset 0.
  std::vector<uint8_t> head(4 + 10);
  // The first four bytes are the header, so head[4] lands at buffer offset 0 and head[13] at
  // offset 9. The pattern at 5000 is not touched and is read again at the end.
  head[4] = 0x11;
  head[13] = 0x99;
  ASSERT_EQ(Condition(Send(*d, BufferCdb(0x3B, 0, 0, 14), head)), "GOOD");
  std::vector<uint8_t> combined(14, 0);
  ASSERT_EQ(Condition(Exec(*d, BufferCdb(0x3C, 0, 0, 14), combined)), "GOOD");
  const uint64_t capacity = BE(combined, 1, 3);
  EXPECT_EQ(capacity, 256u * 1024);  // class D
  EXPECT_EQ(combined[4], 0x11);
  EXPECT_EQ(combined[13], 0x99);
  std::vector<uint8_t> descriptor(4, 0);
  ASSERT_EQ(Condition(Exec(*d, BufferCdb(0x3C, 3, 0, 4), descriptor)), "GOOD");
  EXPECT_EQ(BE(descriptor, 1, 3), capacity);

  struct Bad {
    const char* What;
    simtest::Cdb Cdb;
    size_t Bytes;
  };
  // The first case starts 10 bytes before the end and sends 11, so it is over by a single byte.
  const Bad bad[] = {
      {"beyond the buffer", BufferCdb(0x3B, 2, static_cast<uint32_t>(capacity) - 10, 11), 11},
      {"read beyond the buffer", BufferCdb(0x3C, 2, static_cast<uint32_t>(capacity) + 1, 4), 4},
      {"another buffer", BufferCdb(0x3C, 2, 0, 4, 1), 4},
      {"combined with an offset", BufferCdb(0x3C, 0, 8, 4), 4},
  };
  for (const auto& b : bad) {
    SCOPED_TRACE(b.What);
    std::vector<uint8_t> data(b.Bytes);
    EXPECT_EQ(Condition(d->Execute(0, b.Cdb, data, DataDirection::ToDevice)), "5/24/00");
  }
  // None of it reached the medium, and the buffer outlives other commands.
  std::vector<uint8_t> block(512, 1);
  ASSERT_EQ(Condition(Exec(*d, Read10(0, 1), block)), "GOOD");
  EXPECT_TRUE(std::all_of(block.begin(), block.end(), [](uint8_t b) { return b == 0; }));
  // Cleared first, otherwise the earlier contents would match even if the drive returned nothing.
  in.assign(1000, 0);
  Exec(*d, BufferCdb(0x3C, 2, 5000, 1000), in);
  EXPECT_EQ(in, out);
}

TEST(Diagnostics, SelfTestPassesAndTakesTime) {
  TempDir dir;
  auto d = ReadyDrive(dir.Path());
  ASSERT_NE(d, nullptr);
  const Outcome o = Exec(*d, SendDiagnostic(0x04, 0));
  EXPECT_EQ(Condition(o), "GOOD");
  EXPECT_GT(o.ServiceMs, 40u);  // two full-stroke seeks and a few turns
  std::vector<uint8_t> results(16, 0xEE);
  const Outcome r = Exec(*d, ReceiveDiagnostic(16), results);
  // No page was sent before this, so the answer is the list of supported pages: a 4-byte header
  // and the codes 0x00 and 0x40.
  ASSERT_EQ(Condition(r), "GOOD");
  EXPECT_EQ(std::vector<uint8_t>(results.begin(), results.begin() + r.Transferred),
            (std::vector<uint8_t>{0x00, 0, 0, 2, 0x00, 0x40}));
  EXPECT_EQ(Condition(Exec(*d, SendDiagnostic(0x04, 4))), "5/24/00");  // self-test takes no list
  std::vector<uint8_t> page = {0x41, 0, 0, 0};
  // The same unsupported page fails in two ways. With PF set the drive reads the list and blames
  // the page (26h, parameter list); without PF it already refuses the command block (24h).
  EXPECT_EQ(Condition(Send(*d, SendDiagnostic(0x10, 4), page)), "5/26/00");
  EXPECT_EQ(Condition(Send(*d, SendDiagnostic(0x00, 4), page)), "5/24/00");  // a page without PF
}

}  // namespace
}  // namespace simtest
