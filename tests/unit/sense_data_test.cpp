// Fields of fixed-format sense data, on well-formed and on hostile sense bytes.
#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "sense/sense_data.h"

namespace {

std::vector<uint8_t> MediumError() {
  return {0x70, 0x00, 0x03, 0x00, 0x00, 0x00, 0x00, 0x0A, 0x00, 0x00, 0x00, 0x00, 0x11, 0x00, 0x00, 0x00, 0x00, 0x00};
}

TEST(DecodeSense, ShortMediumErrorWithoutValidAddress) {
  SenseFields f = DecodeSense(MediumError());
  EXPECT_FALSE(f.Valid);
  EXPECT_EQ(f.SenseKey, 3);
  EXPECT_EQ(f.SenseCode, 0x1100);
  EXPECT_EQ(f.Length, 18);
  EXPECT_EQ(f.Information, 0u);
  EXPECT_EQ(f.CommandSpecific, 0u);
}

TEST(DecodeSense, TheCodeBytesAsSentBesideTheCodeAfterTheQualifierRule) {
  std::vector<uint8_t> sense = MediumError();
  sense[12] = 0x5D, sense[13] = 0xFF;
  SenseFields f = DecodeSense(sense);
  EXPECT_EQ(f.Asc, 0x5D);
  EXPECT_EQ(f.Ascq, 0xFF);
  EXPECT_EQ(f.SenseCode, 0x5D00);
}

TEST(DecodeSense, ValidBitAndInformationField) {
  std::vector<uint8_t> sense = MediumError();
  sense[0] = 0xF0;
  sense[3] = 0x00, sense[4] = 0x00, sense[5] = 0x10, sense[6] = 0x00;
  sense[8] = 0x01, sense[9] = 0x02, sense[10] = 0x03, sense[11] = 0x04;
  SenseFields f = DecodeSense(sense);
  EXPECT_TRUE(f.Valid);
  EXPECT_EQ(f.Information, 4096u);
  EXPECT_EQ(f.CommandSpecific, 0x01020304u);
}

TEST(DecodeSense, DeviceErrorBytesMoveWithTheFormat) {
  std::array<uint8_t, 64> sense{};
  for (size_t i = 0; i < sense.size(); ++i) sense[i] = static_cast<uint8_t>(i);
  const struct {
    uint8_t additionalLength;
    uint16_t length;
    uint8_t firstByte;
  } cases[] = {
      {0x0A, 18, 18}, {0x0E, 22, 18}, {0x0F, 23, 24}, {0x14, 28, 24}, {0xFF, 263, 24},
  };
  for (const auto& c : cases) {
    sense[7] = c.additionalLength;
    SenseFields f = DecodeSense(sense);
    EXPECT_EQ(f.Length, c.length);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(f.F[i], c.firstByte + i) << "length " << c.length;
  }
}

TEST(DecodeSense, ShortOrEmptySenseReadsNothingBeyondIt) {
  // Only the bytes given are looked at; missing ones count as 0.
  std::vector<uint8_t> three = {0xF0, 0x00, 0x05};
  SenseFields f = DecodeSense(three);
  EXPECT_TRUE(f.Valid);
  EXPECT_EQ(f.SenseKey, 5);
  EXPECT_EQ(f.Length, 8);
  EXPECT_EQ(f.SenseCode, 0);
  EXPECT_EQ(f.F, (std::array<uint8_t, 4>{0, 0, 0, 0}));
  SenseFields none = DecodeSense({});
  EXPECT_FALSE(none.Valid);
  EXPECT_EQ(none.Length, 8);
}

TEST(ListedSenseLength, CutToTheFormatWhenLongerThanTheRequestCouldReturn) {
  const struct {
    uint16_t length, senseLength;
    size_t available;
    uint16_t listed;
  } cases[] = {
      {18, 58, 64, 18},   // as the drive gave it
      {58, 58, 64, 58},   // exactly what the request could return
      {59, 58, 64, 28},   // more: long format
      {263, 54, 64, 28},  // an additional length of FFh
      {18, 0, 64, 22},    // nothing requested yet: short format
      {22, 0, 64, 22},
      {23, 0, 64, 28},
      {263, 300, 64, 64}, // never past the sense buffer
      {18, 58, 10, 10},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ListedSenseLength(c.length, c.senseLength, c.available), c.listed)
        << c.length << " of " << c.senseLength;
  }
}

}  // namespace
