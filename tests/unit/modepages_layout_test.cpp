// What BLOCKSIZE and SET CAPACITY require of the mode data before they write into
// it: a block descriptor after the header, and the format page after it, within
// what the drive sent.
#include <gtest/gtest.h>

#include <vector>

#include "modepages/mode_commands.h"

namespace {

// MODE SENSE(6) data of page 03H as a drive of the family sends it.
std::vector<uint8_t> FormatPageData() {
  std::vector<uint8_t> data(255, 0);
  data[0] = 35;  // 4 + 8 + 24 bytes
  data[3] = 8;
  data[12] = 0x83;
  data[13] = 22;
  data[24] = 0x02;
  return data;
}

TEST(ModeDataLayout, TheBlockDescriptorAndTheFormatPageAfterIt) {
  struct Case {
    const char* What;
    void (*Edit)(std::vector<uint8_t>&);
    bool Descriptor, FormatPage;
  };
  const Case cases[] = {
      {"as the family sends it", [](std::vector<uint8_t>&) {}, true, true},
      {"no block descriptor", [](std::vector<uint8_t>& d) { d[3] = 0; }, false, false},
      {"a descriptor cut short", [](std::vector<uint8_t>& d) { d[3] = 4; }, false, false},
      {"header only", [](std::vector<uint8_t>& d) { d[0] = 3; }, false, false},
      {"header and descriptor only", [](std::vector<uint8_t>& d) { d[0] = 11; }, true, false},
      {"the page cut before its sector size", [](std::vector<uint8_t>& d) { d[0] = 24; }, true, false},
      {"another page after the descriptor", [](std::vector<uint8_t>& d) { d[12] = 0x04; }, true, false},
      {"a format page too short to hold the sector size", [](std::vector<uint8_t>& d) { d[13] = 10; }, true, false},
      {"a format page just long enough", [](std::vector<uint8_t>& d) { d[13] = 12; }, true, true},
      {"two descriptors: the page is not where BLOCKSIZE writes", [](std::vector<uint8_t>& d) { d[3] = 16; }, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.What);
    std::vector<uint8_t> data = FormatPageData();
    c.Edit(data);
    EXPECT_EQ(modepages::HoldsBlockDescriptor(data), c.Descriptor);
    EXPECT_EQ(modepages::HoldsFormatPageAfterDescriptor(data), c.FormatPage);
  }
  // Less data than the layout needs at all.
  EXPECT_FALSE(modepages::HoldsBlockDescriptor(std::vector<uint8_t>(8, 0xFF)));
  EXPECT_FALSE(modepages::HoldsFormatPageAfterDescriptor(std::vector<uint8_t>(20, 0x0B)));
}

}  // namespace
