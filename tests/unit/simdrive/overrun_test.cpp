// Whatever a CDB asks for, the drive moves at most the caller's buffer and never
// touches a byte outside it; data-out buffers are only read.
#include "support.h"

namespace simtest {
namespace {

constexpr size_t kGuard = 64;
// Differs from the 0, 0x3C and 0x6D that the tests put in the middle, so guard bytes and buffer
// bytes cannot be confused.
constexpr uint8_t kFill = 0xA5;

// Lays out a guard, the caller's n bytes and a second guard in one allocation. For n = 10 that is
// 138 bytes, with the buffer at 64 to 73. The drive is handed only Span(), which points into Bytes
// and is valid as long as this object lives and Bytes is not resized.
struct Guarded {
  std::vector<uint8_t> Bytes;
  size_t Size;
  explicit Guarded(size_t n, uint8_t fill = kFill) : Bytes(n + 2 * kGuard, kFill), Size(n) {
    std::fill(Bytes.begin() + kGuard, Bytes.begin() + static_cast<ptrdiff_t>(kGuard + n), fill);
  }
  std::span<uint8_t> Span() { return {Bytes.data() + kGuard, Size}; }
  bool GuardsIntact() const {
    return std::all_of(Bytes.begin(), Bytes.begin() + kGuard, [](uint8_t b) { return b == kFill; }) &&
           std::all_of(Bytes.end() - kGuard, Bytes.end(), [](uint8_t b) { return b == kFill; });
  }
};

TEST(Overrun, DataInIsCutAtTheCallersBuffer) {
  struct Case {
    const char* What;
    simtest::Cdb Cdb;
    size_t Buffer;
  };
  Cdb readBuffer0 = Cdb10(0x3C, 0x00, 0, 0);
  // Bytes 6 to 8 form one big-endian length, here 0x0100FF = 65791. Dropping the top byte would
  // leave 255.
  readBuffer0[6] = 0x01;  // allocation 65535 + 256
  readBuffer0[7] = 0x00;
  readBuffer0[8] = 0xFF;
  Cdb readBuffer2 = readBuffer0;
  readBuffer2[1] = 0x02;
  Cdb readBuffer3 = readBuffer0;
  readBuffer3[1] = 0x03;
  // Each command has more to return than its buffer holds. Four blocks are 2048 bytes, for
  // example, so 700 ends the transfer 188 bytes into the second block.
  const Case cases[] = {
      {"inquiry", Inquiry(255), 10},
      {"serial page", Inquiry(255, true, 0x80), 7},
      {"manufacturing page", Inquiry(255, true, 0xE0), 30},
      {"mode sense 6", ModeSense6(0x3F, 0, 255), 50},
      {"mode sense 10", ModeSense10(0x3F, 0, 4096), 100},
      {"zone page", ModeSense10(0x21, 0, 512), 17},
      {"read 4 blocks", Read10(0, 4), 700},
      {"read 127 blocks", Read10(100, 127), 1},
      {"read capacity", ReadCapacity(), 3},
      {"request sense", RequestSense(255), 5},
      {"read buffer combined", readBuffer0, 6},
      {"read buffer data", readBuffer2, 100},
      {"read buffer descriptor", readBuffer3, 2},
      {"diagnostic results", ReceiveDiagnostic(0xFFFF), 3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.What);
    TempDir dir;
    auto d = ReadyDrive(dir.Path());
    ASSERT_NE(d, nullptr);
    Guarded g(c.Buffer, 0);
    const Outcome o = d->Execute(0, c.Cdb, g.Span(), DataDirection::FromDevice);
    EXPECT_EQ(Condition(o), "GOOD");
    EXPECT_EQ(o.Transferred, c.Buffer);  // there was more to send than room
    EXPECT_TRUE(g.GuardsIntact());
  }
}

TEST(Overrun, ShortDataOutEndsTheDataPhaseWithoutWritingAnything) {
  struct Case {
    const char* What;
    simtest::Cdb Cdb;
    size_t Buffer;
  };
  Cdb writeBuffer = Cdb10(0x3B, 0x02, 0, 0);
  writeBuffer[8] = 200;
  // Each buffer is shorter than what its CDB calls for: 2047 of 2048 bytes for the write, one
  // block of two for the verify. WRITE SAME takes a single block however many it fills, so 511 is
  // one byte short.
  const Case cases[] = {
      {"write", Write10(0, 4), 4 * 512 - 1},
      {"write same", Cdb10(0x41, 0, 0, 10), 511},
      {"verify with byte check", Verify10(0, 2, true), 512},
      {"mode select", ModeSelect6(28, false), 27},
      {"send diagnostic", SendDiagnostic(0x10, 14), 13},
      {"write buffer", writeBuffer, 199},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.What);
    TempDir dir;
    auto d = ReadyDrive(dir.Path());
    ASSERT_NE(d, nullptr);
    Guarded g(c.Buffer, 0x3C);
    const Outcome o = d->Execute(0, c.Cdb, g.Span(), DataDirection::ToDevice);
    // Sense key Bh is ABORTED COMMAND and 4B/00 is a data phase error.
    EXPECT_EQ(Condition(o), "B/4B/00");
    EXPECT_TRUE(g.GuardsIntact());
    EXPECT_TRUE(std::all_of(g.Span().begin(), g.Span().end(), [](uint8_t b) { return b == 0x3C; }));
    // 8192 bytes are 16 blocks of 512, more than the 10 that the largest case addresses from block
    // 0.
    const std::string image = ReadFile(dir / "media.img").substr(0, 8192);
    EXPECT_TRUE(std::all_of(image.begin(), image.end(), [](char b) { return b == 0; }));
  }
}

TEST(Overrun, DataOutCommandsOnlyReadTheCallersBuffer) {
  TempDir dir;
  auto d = ReadyDrive(dir.Path());
  ASSERT_NE(d, nullptr);
  Guarded g(8 * 512, 0x6D);
  // The order matters: the verify compares the buffer with the blocks that the write before it has
  // just stored.
  for (const Cdb& cdb : {Write10(0, 8), Verify10(0, 8, true), Cdb10(0x41, 0x04, 100, 8)}) {
    EXPECT_EQ(Condition(d->Execute(0, cdb, g.Span(), DataDirection::ToDevice)), "GOOD");
    EXPECT_TRUE(std::all_of(g.Span().begin(), g.Span().end(), [](uint8_t b) { return b == 0x6D; }));
    EXPECT_TRUE(g.GuardsIntact());
  }
}

TEST(Overrun, EveryOpcodeWithGarbageCdbsStaysInsideTheBuffer) {
  TempDir dir;
  auto d = ReadyDrive(dir.Path(), Options("ZQ2085S", 1000));
  ASSERT_NE(d, nullptr);
  // The fixed seed gives the same commands on every run, so a failure can be repeated.
  uint32_t state = 12345;
  // The arithmetic wraps at 32 bits. Callers shift right by 16 because the low bits of such a
  // generator repeat after short periods.
  const auto next = [&state] { return state = state * 1103515245u + 12345u; };
  for (int op = 0; op < 256; ++op) {
    for (int trial = 0; trial < 12; ++trial) {
      Cdb cdb(op >= 0x20 ? 10 : 6);
      for (auto& b : cdb) b = static_cast<uint8_t>(next() >> 16);
      // Set after the random fill, so that each opcode gets its 12 trials. The control byte is
      // zeroed next, which keeps linked commands out.
      cdb[0] = static_cast<uint8_t>(op);
      cdb.back() = 0;
      // Sizes run from 0 to 599. With 0 the guards touch, and a single byte written is already an
      // overrun.
      Guarded g((next() >> 16) % 600, 0);
      const Outcome o = d->Execute(0, cdb, g.Span(), DataDirection::FromDevice);
      ASSERT_TRUE(g.GuardsIntact()) << "opcode " << op;
      ASSERT_LE(o.Transferred, g.Size);
      ASSERT_LE(o.SenseLength, 64);
      if (o.Status == 0x02) {
        // Fixed-format sense is 8 bytes plus an additional length of at least 10 here, so CHECK
        // CONDITION must come with 18 or more.
        ASSERT_GE(o.SenseLength, 18);
      }
    }
  }
}

}  // namespace
}  // namespace simtest
