// Fields of fixed- and descriptor-format sense data, on well-formed and on hostile sense bytes.
#include <gtest/gtest.h>

#include <array>
#include <initializer_list>
#include <span>
#include <vector>

#include "sense/sense_data.h"

namespace {

std::vector<uint8_t> MediumError() {
  return {0x70, 0x00, 0x03, 0x00, 0x00, 0x00, 0x00, 0x0A, 0x00, 0x00, 0x00, 0x00, 0x11, 0x00, 0x00, 0x00, 0x00, 0x00};
}

TEST(DecodeSense, ShortMediumErrorWithoutValidAddress) {
  sense::SenseFields f = sense::DecodeSense(MediumError());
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
  sense::SenseFields f = sense::DecodeSense(sense);
  EXPECT_EQ(f.Asc, 0x5D);
  EXPECT_EQ(f.Ascq, 0xFF);
  EXPECT_EQ(f.SenseCode, 0x5D00);
}

TEST(DecodeSense, ValidBitAndInformationField) {
  std::vector<uint8_t> sense = MediumError();
  sense[0] = 0xF0;
  sense[3] = 0x00, sense[4] = 0x00, sense[5] = 0x10, sense[6] = 0x00;
  sense[8] = 0x01, sense[9] = 0x02, sense[10] = 0x03, sense[11] = 0x04;
  sense::SenseFields f = sense::DecodeSense(sense);
  EXPECT_TRUE(f.Valid);
  EXPECT_EQ(f.Information, 4096u);
  EXPECT_EQ(f.CommandSpecific, 0x01020304u);
}

TEST(DecodeSense, DeviceErrorBytesMoveWithTheFormat) {
  std::array<uint8_t, 64> sense{};
  for (size_t i = 0; i < sense.size(); ++i) sense[i] = static_cast<uint8_t>(i);
  const struct {
    uint8_t AdditionalLength;
    uint16_t Length;
    uint8_t FirstByte;
  } cases[] = {
      {0x0A, 18, 18}, {0x0E, 22, 18}, {0x0F, 23, 24}, {0x14, 28, 24}, {0xFF, 263, 24},
  };
  for (const auto& c : cases) {
    sense[7] = c.AdditionalLength;
    sense::SenseFields f = sense::DecodeSense(sense);
    EXPECT_EQ(f.Length, c.Length);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(f.F[i], c.FirstByte + i) << "length " << c.Length;
  }
}

TEST(DecodeSense, ShortOrEmptySenseReadsNothingBeyondIt) {
  // Only the bytes given are looked at; missing ones count as 0.
  std::vector<uint8_t> three = {0xF0, 0x00, 0x05};
  sense::SenseFields f = sense::DecodeSense(three);
  EXPECT_TRUE(f.Valid);
  EXPECT_EQ(f.SenseKey, 5);
  EXPECT_EQ(f.Length, 8);
  EXPECT_EQ(f.SenseCode, 0);
  EXPECT_EQ(f.F, (std::array<uint8_t, 4>{0, 0, 0, 0}));
  sense::SenseFields none = sense::DecodeSense({});
  EXPECT_FALSE(none.Valid);
  EXPECT_EQ(none.Length, 8);
}

TEST(DecodeSense, KeySpecificBytesOfTheFixedFormat) {
  std::vector<uint8_t> sense = MediumError();
  sense[2] = 0x05, sense[12] = 0x24;
  sense[15] = 0xC0, sense[16] = 0x00, sense[17] = 0x02;  // SKSV, C/D: CDB byte 2
  sense::SenseFields f = sense::DecodeSense(sense);
  EXPECT_FALSE(f.Descriptor);
  EXPECT_TRUE(f.KeySpecificValid);
  EXPECT_EQ(f.KeySpecific, (std::array<uint8_t, 3>{0xC0, 0x00, 0x02}));
}

// Descriptor format: header 72h/73h, key, ASC, ASCQ, three reserved bytes, the
// additional length, then the descriptors.
std::vector<uint8_t> Descriptor(uint8_t code, uint8_t key, uint8_t asc, uint8_t ascq,
                                std::vector<uint8_t> descriptors) {
  std::vector<uint8_t> sense = {code, key, asc, ascq, 0, 0, 0, static_cast<uint8_t>(descriptors.size())};
  for (uint8_t b : descriptors) sense.push_back(b);
  return sense;
}

const std::vector<uint8_t> kInformation = {0x00, 0x0A, 0x80, 0x00, 0x00, 0x00, 0x00, 0x01, 0x80, 0x00, 0x00, 0x05};
const std::vector<uint8_t> kCommandSpecific = {0x01, 0x0A, 0x00, 0x00, 0, 0, 0, 0, 0x00, 0x00, 0x01, 0x02};
const std::vector<uint8_t> kFieldPointer = {0x02, 0x06, 0x00, 0x00, 0xCF, 0x00, 0x08, 0x00};
const std::vector<uint8_t> kProgress = {0x02, 0x06, 0x00, 0x00, 0x80, 0x40, 0x00, 0x00};

std::vector<uint8_t> Join(std::initializer_list<std::vector<uint8_t>> parts) {
  std::vector<uint8_t> all;
  for (const auto& p : parts) {
    for (uint8_t b : p) all.push_back(b);
  }
  return all;
}

TEST(DecodeSense, DescriptorFormatTable) {
  const struct {
    const char* What;
    std::vector<uint8_t> Sense;
    uint8_t Key, Asc, Ascq;
    bool Valid;
    uint64_t Information, CommandSpecific;
    bool KeySpecificValid;
    std::array<uint8_t, 3> KeySpecific;
  } cases[] = {
      {"no descriptors", Descriptor(0x72, 0x05, 0x21, 0x00, {}), 5, 0x21, 0, false, 0, 0, false, {}},
      {"deferred", Descriptor(0x73, 0x03, 0x11, 0x00, {}), 3, 0x11, 0, false, 0, 0, false, {}},
      {"the Valid bit of byte 0 is reserved here", Descriptor(0xF2, 0x05, 0x21, 0x00, {}), 5, 0x21, 0, false, 0, 0,
       false, {}},
      {"information: the 64-bit block", Descriptor(0x72, 0x05, 0x21, 0x00, kInformation), 5, 0x21, 0, true,
       0x180000005ull, 0, false, {}},
      {"information without its Valid bit",
       Descriptor(0x72, 0x03, 0x11, 0x00, {0x00, 0x0A, 0x00, 0x00, 0, 0, 0, 0, 0, 0, 0x10, 0x00}), 3, 0x11, 0, false,
       0x1000, 0, false, {}},
      {"field pointer after command-specific",
       Descriptor(0x72, 0x05, 0x24, 0x00, Join({kCommandSpecific, kFieldPointer})), 5, 0x24, 0, false, 0, 0x102,
       true, {0xCF, 0x00, 0x08}},
      {"progress indication", Descriptor(0x72, 0x02, 0x04, 0x04, kProgress), 2, 0x04, 0x04, false, 0, 0, true,
       {0x80, 0x40, 0x00}},
      {"unknown descriptors are stepped over",
       Descriptor(0x72, 0x05, 0x21, 0x00, Join({{0x05, 0x02, 0x00, 0x20}, {0x80, 0x03, 1, 2, 3}, kInformation})), 5,
       0x21, 0, true, 0x180000005ull, 0, false, {}},
      {"a zero-length descriptor takes its 2 bytes",
       Descriptor(0x72, 0x05, 0x21, 0x00, Join({{0x03, 0x00}, kInformation})), 5, 0x21, 0, true, 0x180000005ull, 0,
       false, {}},
  };
  for (const auto& c : cases) {
    sense::SenseFields f = sense::DecodeSense(c.Sense);
    EXPECT_TRUE(f.Descriptor) << c.What;
    EXPECT_EQ(f.SenseKey, c.Key) << c.What;
    EXPECT_EQ(f.Asc, c.Asc) << c.What;
    EXPECT_EQ(f.Ascq, c.Ascq) << c.What;
    EXPECT_EQ(f.SenseCode, c.Asc * 256 + c.Ascq) << c.What;
    EXPECT_EQ(f.Valid, c.Valid) << c.What;
    EXPECT_EQ(f.Information, c.Information) << c.What;
    EXPECT_EQ(f.CommandSpecific, c.CommandSpecific) << c.What;
    EXPECT_EQ(f.KeySpecificValid, c.KeySpecificValid) << c.What;
    EXPECT_EQ(f.KeySpecific, c.KeySpecific) << c.What;
    EXPECT_EQ(f.Length, c.Sense.size()) << c.What;
    EXPECT_EQ(f.F, (std::array<uint8_t, 4>{})) << c.What << ": no vendor bytes in this format";
  }
}

// Lengths from the drive that claim more than it returned: nothing past the
// bytes given is read (the bytes behind them in the test are poison, and a read of
// them would show in the fields; under the sanitizer it would stop the test).
TEST(DecodeSense, DescriptorLengthsNeverReachPastTheBytesReturned) {
  const struct {
    const char* What;
    std::vector<uint8_t> Returned;
    bool Valid;
    uint64_t Information;
  } cases[] = {
      {"header cut after the key", {0x72, 0x05}, false, 0},
      {"additional length past the end", Descriptor(0x72, 0x05, 0x21, 0x00, {0x00, 0x0A, 0x80, 0x00, 0x00}), true, 0},
      {"descriptor length past the end",
       Descriptor(0x72, 0x05, 0x21, 0x00, {0x00, 0xFF, 0x80, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x12, 0x34}),
       true, 0x1234},
      {"descriptor length past the additional length",
       [] {
         auto s = Descriptor(0x72, 0x05, 0x21, 0x00, kInformation);
         s[7] = 4;  // the descriptor ends with the sense data, after byte 11
         return s;
       }(),
       true, 0},
      {"a lone type byte at the end", Descriptor(0x72, 0x05, 0x21, 0x00, {0x00}), false, 0},
  };
  for (const auto& c : cases) {
    std::vector<uint8_t> buffer = c.Returned;
    buffer.resize(c.Returned.size() + 64, 0xAA);
    sense::SenseFields f = sense::DecodeSense(std::span<const uint8_t>(buffer).first(c.Returned.size()));
    EXPECT_EQ(f.Valid, c.Valid) << c.What;
    EXPECT_EQ(f.Information, c.Information) << c.What;
    EXPECT_EQ(f.CommandSpecific, 0u) << c.What;
    EXPECT_FALSE(f.KeySpecificValid) << c.What;
  }
  // Every cut of a sense buffer full of descriptors of hostile lengths decodes.
  std::vector<uint8_t> hostile(64, 0xFF);
  hostile[0] = 0x72;
  for (size_t n = 0; n <= hostile.size(); ++n) {
    sense::SenseFields f = sense::DecodeSense(std::span<const uint8_t>(hostile).first(n));
    EXPECT_TRUE(f.Descriptor || n == 0) << n;
  }
}

TEST(ListedSenseLength, CutToTheFormatWhenLongerThanTheRequestCouldReturn) {
  const struct {
    uint16_t Length, SenseLength;
    size_t Available;
    uint16_t Listed;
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
    EXPECT_EQ(sense::ListedSenseLength(c.Length, c.SenseLength, c.Available), c.Listed)
        << c.Length << " of " << c.SenseLength;
  }
}

}  // namespace
