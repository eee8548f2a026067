// The formatting helpers and the hex dump.
#include <gtest/gtest.h>

#include <vector>

#include "bench.h"
#include "console/format.h"
#include "console/output.h"

namespace {

TEST(Format, HexBinaryAndFields) {
  EXPECT_EQ(console::HexByte(0x0A), "0A");
  EXPECT_EQ(console::HexDigits(0, 4), "00000000");
  EXPECT_EQ(console::HexDigits(0x1F, 2), "001F");
  // The second argument counts bytes, not digits: 3 gives six digits, so the top byte 0x12 of the
  // value is dropped.
  EXPECT_EQ(console::HexDigits(0x12345678, 3), "345678");
  EXPECT_EQ(console::BinaryByte(5), "00000101");
  EXPECT_EQ(console::BinaryByte(0x80), "10000000");
  EXPECT_EQ(console::ShiftRightByte(0xF0, 4), 0x0F);
  EXPECT_TRUE(console::BitIsSet(0x10, 4));
  EXPECT_FALSE(console::BitIsSet(0x10, 3));
  EXPECT_EQ(console::RightAligned("7", 3), "  7");
  // Text wider than the field comes back whole; the width pads and does not cut.
  EXPECT_EQ(console::RightAligned("12345", 3), "12345");
}

// The clock is live, so only the shape can be checked: two-digit groups put colons at 2 and 5 and
// the point at 8.
TEST(Format, TimeAndDateShapes) {
  std::string time = console::TimeText();
  ASSERT_EQ(time.size(), 11u);
  EXPECT_EQ(time[2], ':');
  EXPECT_EQ(time[5], ':');
  EXPECT_EQ(time[8], '.');
  std::string date = console::DateText();
  EXPECT_EQ(date.substr(3, 2), ", ");
  EXPECT_LT(console::TimeOfDayMs(), 86400000u);
  // The time moves in hundredths of a second, which makes the milliseconds a multiple of ten.
  EXPECT_EQ(console::TimeOfDayMs() % 10, 0u);
}

TEST(VisibleText, MarksControlsAndC1BytesKeepsTheRest) {
  // The C1 range ends at 0x9F: that byte becomes a question mark, while 0xA0 and 0xE9 pass through
  // unchanged.
  EXPECT_EQ(console::VisibleText("A\x1B[2J\x07\x7F\x9B\x80\x9F\xA0\xE9 z~"), "A?[2J?????\xA0\xE9 z~");
  EXPECT_EQ(console::VisibleText("one\ntwo\r\n"), "one?two??");
  EXPECT_EQ(console::VisibleText("one\ntwo\r\n", true), "one\ntwo?\n");
  // The explicit length keeps the leading NUL, which would otherwise end the literal at once.
  EXPECT_EQ(console::VisibleText(std::string("\0x", 2)), "?x");
}

class Dump : public ::testing::Test {
 protected:
  drvbench::Bench Bench_;
  std::string Capture(std::span<const uint8_t> buffer, uint32_t start, int16_t offset, int32_t count) {
    Bench_.Output.ReportChannel.OpenScreen();
    Bench_.Output.ConsoleChannel.OpenScreen();
    Bench_.Output.PageLength = 32767;
    ::testing::internal::CaptureStdout();
    console::HexDump(Bench_, buffer, start, offset, count);
    std::fflush(stdout);
    return ::testing::internal::GetCapturedStdout();
  }
};

TEST_F(Dump, LinesPaddingAndCharacters) {
  std::vector<uint8_t> buffer(64);
  for (size_t i = 0; i < buffer.size(); ++i) buffer[i] = static_cast<uint8_t>(0x30 + i);
  buffer[1] = 0x07;
  EXPECT_EQ(Capture(buffer, 1, 0, 3),
            "   0: 30 07 32                                          0.2\n");
  EXPECT_EQ(Capture(buffer, 17, 16, 17),
            "  16: 40 41 42 43 44 45 46 47 48 49 4A 4B 4C 4D 4E 4F   @ABCDEFGHIJKLMNO\n"
            "  32: 50                                                P\n");
  // A count of 0 or less still shows the first byte.
  EXPECT_EQ(Capture(buffer, 1, 0, 0), "   0: 30                                                0\n");
  EXPECT_EQ(Capture(buffer, 1, 0, -3), "   0: 30                                                0\n");
}

// A five-digit offset takes 7 columns with its colon and blank instead of 6. Hex and gap take 50
// more, which leaves 15 of the 72 columns for characters: the sixteenth is lost, though its hex
// value is still shown.
TEST_F(Dump, WideOffsetsCutTheLineAt72) {
  std::vector<uint8_t> buffer(16, 0x41);
  std::string line = Capture(buffer, 1, 10000, 16);
  EXPECT_EQ(line, "10000: " + std::string("41 ") + "41 41 41 41 41 41 41 41 41 41 41 41 41 41 41   AAAAAAAAAAAAAAA\n");
  EXPECT_EQ(line.size(), 73u);
  line = Capture(buffer, 1, -1, 1);
  EXPECT_EQ(line.substr(0, 6), "  -1: ");
}

// From position 3 of a 4-byte buffer, four bytes run 03 04 and then go on at the front with 01 02.
TEST_F(Dump, WrapsAtTheEndOfTheBuffer) {
  std::vector<uint8_t> buffer = {1, 2, 3, 4};
  EXPECT_EQ(Capture(buffer, 3, 2, 4).substr(0, 18), "   2: 03 04 01 02 ");
}

}  // namespace
