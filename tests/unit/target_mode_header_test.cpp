// The mode parameter header of MODE SENSE(6) and (10) data, on well-formed and
// hostile lengths.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "target/mode_header.h"

namespace {

TEST(ModeHeader, SixByteFormFields) {
  // 23 bytes of mode data after the length byte, medium 05h, WP and DPOFUA set,
  // an 8-byte block descriptor.
  std::vector<uint8_t> data(40, 0);
  data[0] = 23;
  data[1] = 0x05;
  data[2] = 0x90;
  data[3] = 8;
  data[4] = 0x01;  // a set LONGLBA position in the 10-byte form means nothing here
  auto header = target::DecodeModeHeader(data, target::ModeSenseForm::Six);
  ASSERT_TRUE(header);
  EXPECT_EQ(header->HeaderLength, 4u);
  EXPECT_EQ(header->ModeDataLength, 23u);
  EXPECT_EQ(header->MediumType, 0x05u);
  EXPECT_EQ(header->DeviceSpecific, 0x90u);
  EXPECT_EQ(header->BlockDescriptorLength, 8u);
  EXPECT_FALSE(header->LongLba);
  EXPECT_EQ(header->DataEnd(), 24u);
  EXPECT_EQ(header->PagesOffset(), 12u);
}

TEST(ModeHeader, TenByteFormFields) {
  std::vector<uint8_t> data(600, 0);
  data[0] = 0x01;  // mode data length 0122h: more than one byte holds
  data[1] = 0x22;
  data[2] = 0x06;
  data[3] = 0x10;
  data[4] = 0x01;  // LONGLBA
  data[6] = 0x00;
  data[7] = 0x10;  // one 16-byte descriptor
  auto header = target::DecodeModeHeader(data, target::ModeSenseForm::Ten);
  ASSERT_TRUE(header);
  EXPECT_EQ(header->HeaderLength, 8u);
  EXPECT_EQ(header->ModeDataLength, 0x122u);
  EXPECT_EQ(header->MediumType, 0x06u);
  EXPECT_EQ(header->DeviceSpecific, 0x10u);
  EXPECT_TRUE(header->LongLba);
  EXPECT_EQ(header->BlockDescriptorLength, 16u);
  EXPECT_EQ(header->DataEnd(), 0x124u);
  EXPECT_EQ(header->PagesOffset(), 24u);
}

TEST(ModeHeader, ShorterThanTheHeaderIsNoHeader) {
  const std::vector<uint8_t> three = {0x03, 0x00, 0x00};
  const std::vector<uint8_t> seven = {0x00, 0x06, 0x00, 0x00, 0x01, 0x00, 0x08};
  EXPECT_FALSE(target::DecodeModeHeader({}, target::ModeSenseForm::Six));
  EXPECT_FALSE(target::DecodeModeHeader(three, target::ModeSenseForm::Six));
  EXPECT_FALSE(target::DecodeModeHeader(seven, target::ModeSenseForm::Ten));
  EXPECT_TRUE(target::DecodeModeHeader(seven, target::ModeSenseForm::Six));
}

// Lengths a drive may get wrong: every offset stays within the bytes returned.
TEST(ModeHeader, HostileLengthsStayInsideTheData) {
  const struct {
    target::ModeSenseForm Form;
    std::vector<uint8_t> Header;  // the first bytes; the rest of `size` bytes are 0
    size_t Size;
    size_t DataEnd;
    size_t PagesOffset;
  } rows[] = {
      {target::ModeSenseForm::Six, {0xFF, 0, 0, 0xFF}, 12, 12, 12},          // both lengths past the end
      {target::ModeSenseForm::Six, {0x00, 0, 0, 0x08}, 40, 1, 12},           // descriptors past the mode data
      {target::ModeSenseForm::Six, {0x03, 0, 0, 0x00}, 4, 4, 4},             // header only
      {target::ModeSenseForm::Six, {0xFF, 0, 0, 0xF8}, 255, 255, 252},       // largest 6-byte lengths
      {target::ModeSenseForm::Ten, {0xFF, 0xFF, 0, 0, 0, 0, 0xFF, 0xFF}, 64, 64, 64},
      {target::ModeSenseForm::Ten, {0x00, 0x06, 0, 0, 1, 0, 0x00, 0x10}, 8, 8, 8},
      {target::ModeSenseForm::Ten, {0x00, 0x00, 0, 0, 0, 0, 0x00, 0x08}, 30, 2, 16},
  };
  for (const auto& row : rows) {
    std::vector<uint8_t> data(row.Size, 0);
    std::copy(row.Header.begin(), row.Header.end(), data.begin());
    auto header = target::DecodeModeHeader(data, row.Form);
    ASSERT_TRUE(header) << row.Size;
    EXPECT_EQ(header->DataEnd(), row.DataEnd) << row.Size;
    EXPECT_EQ(header->PagesOffset(), row.PagesOffset) << row.Size;
    EXPECT_LE(header->DataEnd(), data.size());
    EXPECT_LE(header->PagesOffset(), data.size());
  }
}

}  // namespace
