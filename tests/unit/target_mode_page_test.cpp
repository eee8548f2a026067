// The page search in MODE SENSE(6) data, on well-formed and hostile lengths.
#include <gtest/gtest.h>

#include <vector>

#include "target/mode_page_search.h"

namespace {

// Header of 4 bytes, an 8-byte block descriptor, then pages 01h (len 10),
// 83h (page 03h with the savable bit, len 22) and 04h (len 22).
std::vector<uint8_t> AllPages() {
  std::vector<uint8_t> data(100, 0);
  data[3] = 8;
  size_t at = 12;
  for (auto [code, length] : {std::pair{0x01, 10}, std::pair{0x83, 22}, std::pair{0x04, 22}}) {
    data[at] = static_cast<uint8_t>(code);
    data[at + 1] = static_cast<uint8_t>(length);
    at += length + 2;
  }
  data[0] = static_cast<uint8_t>(at - 1);   // mode data length excludes itself
  return data;
}

TEST(SearchModePage, FindsEachPageAfterTheBlockDescriptors) {
  std::vector<uint8_t> data = AllPages();
  const struct {
    uint8_t Code;
    bool Found;
    size_t Offset;
    uint8_t Length;
  } cases[] = {
      {0x01, true, 12, 10}, {0x03, true, 24, 22}, {0x04, true, 48, 22},
      {0x02, false, 0, 0},  {0x08, false, 0, 0},  {0x3F, false, 0, 0},
  };
  for (const auto& c : cases) {
    auto spot = target::SearchModePage(data, c.Code);
    ASSERT_EQ(spot.has_value(), c.Found) << int(c.Code);
    if (spot) {
      EXPECT_EQ(spot->Offset, c.Offset) << int(c.Code);
      EXPECT_EQ(spot->Length, c.Length) << int(c.Code);
    }
  }
}

TEST(SearchModePage, StopsAtTheModeDataLength) {
  std::vector<uint8_t> data = AllPages();
  data[0] = 47;   // page 04h at 48 now lies beyond the mode data
  EXPECT_FALSE(target::SearchModePage(data, 0x04).has_value());
  data[0] = 48;   // its code byte is the last byte of the mode data
  EXPECT_TRUE(target::SearchModePage(data, 0x04).has_value());
}

TEST(SearchModePage, TheFirstPositionIsLookedAtEvenWithoutPages) {
  std::vector<uint8_t> data(16, 0);
  data[0] = 3;   // header only
  auto spot = target::SearchModePage(data, 0x00);
  ASSERT_TRUE(spot.has_value());
  EXPECT_EQ(spot->Offset, 4u);
  EXPECT_FALSE(target::SearchModePage(data, 0x03).has_value());
}

TEST(SearchModePage, ZeroPageLengthsStillMoveOn) {
  // Pages 01h, 02h, 05h of length 0 in a row, then 03h.
  std::vector<uint8_t> data(32, 0);
  data[0] = 20;
  data[4] = 0x01, data[6] = 0x02, data[8] = 0x05, data[10] = 0x03, data[11] = 6;
  auto spot = target::SearchModePage(data, 0x03);
  ASSERT_TRUE(spot.has_value());
  EXPECT_EQ(spot->Offset, 10u);
  EXPECT_EQ(spot->Length, 6);
  // All-zero page bytes: every position is a page 00h of length 0; the search for
  // another page walks to the end and gives up.
  std::vector<uint8_t> zeros(300, 0);
  zeros[0] = 255;
  EXPECT_FALSE(target::SearchModePage(zeros, 0x03).has_value());
}

TEST(SearchModePage, HostileLengthsNeverReadOutsideTheData) {
  const struct {
    std::vector<uint8_t> Data;
    uint8_t Code;
  } cases[] = {
      {{}, 0x03},
      {{0xFF}, 0x03},
      {{0xFF, 0, 0}, 0x00},
      {{0xFF, 0, 0, 0xFF}, 0x03},           // block descriptors beyond the data
      {{0xFF, 0, 0, 0, 0x01}, 0x01},        // page code byte but no length byte
      {{0xFF, 0, 0, 0, 0x01, 0xFF}, 0x03},  // a length that jumps far past the end
      {{0xFF, 0, 0, 0, 0x01, 0x00, 0x02}, 0x03},
  };
  for (const auto& c : cases) {
    // A copy on the heap, exactly as long as the case: the sanitizers catch a stray read.
    std::vector<uint8_t> exact(c.Data);
    EXPECT_FALSE(target::SearchModePage(exact, c.Code).has_value()) << exact.size();
  }
}

TEST(SearchModePage, EveryLengthCombinationEnds) {
  // Header and page lengths of every size, in a buffer that ends right after them.
  std::vector<uint8_t> data(64, 0);
  for (int modeLength : {0, 7, 63, 255}) {
    for (int descriptors : {0, 8, 58, 255}) {
      for (int pageLength : {0, 1, 100, 255}) {
        data[0] = static_cast<uint8_t>(modeLength);
        data[3] = static_cast<uint8_t>(descriptors);
        for (size_t i = 4; i < data.size(); i += 2) data[i] = 0x01, data[i + 1] = static_cast<uint8_t>(pageLength);
        auto spot = target::SearchModePage(data, 0x03);
        EXPECT_FALSE(spot.has_value());
        auto first = target::SearchModePage(data, 0x01);
        if (first) {
          EXPECT_LT(first->Offset + 1, data.size());
        }
      }
    }
  }
}

TEST(SearchModePage, OnlyBitsFiveToZeroOfThePageCodeCount) {
  std::vector<uint8_t> data(40, 0);
  data[0] = 30;
  data[4] = 0x84;   // page 04h with the parameters-savable bit set
  data[5] = 2;
  ASSERT_TRUE(target::SearchModePage(data, 0x04).has_value());
  EXPECT_EQ(target::SearchModePage(data, 0x04)->Offset, 4u);
}

// tgt's answer to MODE SENSE(6) of all pages, cut down: the control page 0Ah, its
// control extension subpage 0Ah/01h (byte 0 4Ah, 2-byte length 001Ch), page 1Ch.
std::vector<uint8_t> WithSubpage() {
  std::vector<uint8_t> data(64, 0);
  data[3] = 0;
  data[4] = 0x0A, data[5] = 0x0A, data[6] = 0x02, data[7] = 0x10;  // 12 bytes
  data[16] = 0x4A, data[17] = 0x01, data[18] = 0x00, data[19] = 0x1C, data[20] = 0x04;  // 32 bytes
  data[48] = 0x1C, data[49] = 0x0A, data[50] = 0x08;  // 12 bytes
  data[0] = 59;
  return data;
}

TEST(WalkModePages, ASubpageHasATwoByteLengthAndDoesNotShiftTheWalk) {
  const std::vector<target::ModePageEntry> pages = target::WalkModePages(WithSubpage());
  ASSERT_EQ(pages.size(), 3u);
  const struct {
    size_t Offset;
    uint8_t Code;
    bool SubpageFormat;
    uint8_t Subpage;
    size_t HeaderLength;
    uint16_t Length;
  } expected[] = {{4, 0x0A, false, 0, 2, 10}, {16, 0x0A, true, 0x01, 4, 0x1C}, {48, 0x1C, false, 0, 2, 10}};
  for (size_t i = 0; i < pages.size(); ++i) {
    EXPECT_EQ(pages[i].Offset, expected[i].Offset) << i;
    EXPECT_EQ(pages[i].Code, expected[i].Code) << i;
    EXPECT_EQ(pages[i].SubpageFormat, expected[i].SubpageFormat) << i;
    EXPECT_EQ(pages[i].Subpage, expected[i].Subpage) << i;
    EXPECT_EQ(pages[i].HeaderLength, expected[i].HeaderLength) << i;
    EXPECT_EQ(pages[i].Length, expected[i].Length) << i;
  }
  // The search finds the real page 1Ch, and page 0Ah rather than its subpage.
  ASSERT_TRUE(target::SearchModePage(WithSubpage(), 0x1C).has_value());
  EXPECT_EQ(target::SearchModePage(WithSubpage(), 0x1C)->Offset, 48u);
  EXPECT_EQ(target::SearchModePage(WithSubpage(), 0x0A)->Offset, 4u);
  EXPECT_FALSE(target::SearchModePage(WithSubpage(), 0x04).has_value());
}

TEST(WalkModePages, HostileSubpageLengthsEndTheWalkInsideTheData) {
  const struct {
    std::vector<uint8_t> Data;
    size_t Pages;
  } cases[] = {
      {{0xFF, 0, 0, 0, 0x4A, 0x01}, 1},                    // no length bytes: they read as 0
      {{0xFF, 0, 0, 0, 0x4A, 0x01, 0xFF}, 1},              // half a length
      {{0xFF, 0, 0, 0, 0x4A, 0x01, 0xFF, 0xFF, 0x1C}, 1},  // a length of 65535 jumps past the end
      {{0x0B, 0, 0, 0, 0x4A, 0x01, 0x00, 0x00, 0x40, 0x00, 0, 0}, 2},  // empty subpages, to the end
  };
  for (const auto& c : cases) {
    std::vector<uint8_t> exact(c.Data);
    const auto pages = target::WalkModePages(exact);
    EXPECT_EQ(pages.size(), c.Pages) << exact.size();
    for (const auto& page : pages) EXPECT_LT(page.Offset + 1, exact.size());
  }
  // A buffer of subpage headers of every length, cut at every size, walks to an end.
  std::vector<uint8_t> data(300, 0x4A);
  data[0] = 0xFF, data[3] = 0;
  for (size_t n = 0; n <= data.size(); ++n) {
    std::vector<uint8_t> exact(data.begin(), data.begin() + static_cast<std::ptrdiff_t>(n));
    EXPECT_LE(target::WalkModePages(exact).size(), n);
  }
}

}  // namespace
