// The drive's Reed-Solomon code: codewords, correction up to half the check
// symbols anywhere, refusal beyond; and the sector image layouts built on it.
#include <numeric>
#include <random>

#include "reed_solomon.h"
#include "sector_image.h"
#include "support.h"

namespace simtest {
namespace {

namespace rs = simdrive::rs;

std::vector<uint8_t> Codeword(std::mt19937& rng, size_t length, size_t check) {
  std::vector<uint8_t> w(length);
  for (size_t i = 0; i + check < length; ++i) w[i] = static_cast<uint8_t>(rng());
  rs::Encode(std::span(w).first(length - check), std::span(w).last(check));
  return w;
}

bool IsCodeword(const std::vector<uint8_t>& w, size_t check) {
  std::vector<uint8_t> s(check);
  rs::Syndromes(w, s);
  return std::all_of(s.begin(), s.end(), [](uint8_t v) { return v == 0; });
}

// Distinct positions and non-zero error values.
void Damage(std::mt19937& rng, std::vector<uint8_t>& w, size_t errors) {
  std::vector<size_t> positions(w.size());
  std::iota(positions.begin(), positions.end(), 0);
  std::shuffle(positions.begin(), positions.end(), rng);
  for (size_t i = 0; i < errors; ++i) w[positions[i]] ^= static_cast<uint8_t>(1 + rng() % 255);
}

TEST(ReedSolomon, KnownCodeword) {
  // Two check symbols: g(x) = (x + 1)(x + 2) = x^2 + 3x + 2. For the message 01 02 03,
  // x^4 + 2x^3 + 3x^2 divided by g leaves, step by step (sums are XOR):
  //   - x^2 g  ->  x^3 + x^2;   - x g  ->  2x^2 + 2x;   - 2 g  ->  4x + 4.
  std::vector<uint8_t> w = {0x01, 0x02, 0x03, 0, 0};
  rs::Encode(std::span(w).first(3), std::span(w).last(2));
  EXPECT_EQ(w[3], 0x04);
  EXPECT_EQ(w[4], 0x04);
  EXPECT_TRUE(IsCodeword(w, 2));
  // One wrong symbol is found and put right.
  w[1] ^= 0x5A;
  EXPECT_EQ(rs::Correct(w, 2), 1);
  EXPECT_EQ(w, (std::vector<uint8_t>{1, 2, 3, 4, 4}));
}

TEST(ReedSolomon, CorrectsUpToHalfTheCheckSymbols) {
  std::mt19937 rng(8);
  for (size_t check : {2u, 4u, 8u, 16u}) {
    for (size_t length : {check + 1, size_t{60}, size_t{173}, size_t{255}}) {
      for (size_t errors = 0; errors <= check / 2; ++errors) {
        for (int trial = 0; trial < 20; ++trial) {
          SCOPED_TRACE(std::to_string(check) + " check, length " + std::to_string(length) + ", " +
                       std::to_string(errors) + " errors");
          const auto good = Codeword(rng, length, check);
          auto bad = good;
          Damage(rng, bad, std::min(errors, length));
          EXPECT_EQ(rs::Correct(bad, check), static_cast<int>(std::min(errors, length)));
          EXPECT_EQ(bad, good);
        }
      }
    }
  }
}

TEST(ReedSolomon, BeyondHalfTheCheckSymbolsNeverClaimsWhatIsNotACodeword) {
  std::mt19937 rng(9);
  for (size_t check : {2u, 4u, 16u}) {
    int refused = 0;
    const int trials = 300;
    for (int trial = 0; trial < trials; ++trial) {
      const auto good = Codeword(rng, 200, check);
      auto bad = good;
      Damage(rng, bad, check / 2 + 1 + static_cast<size_t>(trial % 4));
      const auto received = bad;
      const int fixed = rs::Correct(bad, check);
      if (fixed < 0) {
        ++refused;
        EXPECT_EQ(bad, received) << "a refused codeword is left as it was";
      } else {
        // A bounded-distance decoder may land on another codeword, never on a non-codeword.
        EXPECT_TRUE(IsCodeword(bad, check));
        EXPECT_NE(bad, good);
        EXPECT_LE(static_cast<size_t>(fixed), check / 2);
      }
    }
    // With 16 check symbols a wrong codeword within reach is practically impossible.
    if (check == 16) {
      EXPECT_EQ(refused, trials);
    }
    // With 2, most patterns still place their single error outside the shortened codeword.
    EXPECT_GT(refused, 0);
  }
}

TEST(SectorImage, LayoutsOfTheFamily) {
  struct Case {
    char Cls;
    uint16_t Data;
    size_t Header, Crc, Ecc, Recorded;
  };
  const Case cases[] = {
      {'A', 256, 4, 0, 6, 266}, {'B', 512, 6, 0, 6, 524}, {'D', 512, 6, 4, 16, 538}, {0, 512, 6, 4, 16, 538},
      {'A', 4096, 4, 0, 34, 4134},  // 4100 protected bytes: 17 codewords of at most 253
      {'G', 1024, 6, 4, 20, 1054},  // 1034 bytes: 5 codewords of at most 251
  };
  for (const auto& c : cases) {
    const auto l = simdrive::LayoutFor(c.Cls, c.Data);
    SCOPED_TRACE(std::string(1, c.Cls) + std::to_string(c.Data));
    EXPECT_EQ(l.Header, c.Header);
    EXPECT_EQ(l.Crc, c.Crc);
    EXPECT_EQ(l.Ecc, c.Ecc);
    EXPECT_EQ(l.Recorded(), c.Recorded);
    EXPECT_LE((l.Protected() + l.Interleave - 1) / l.Interleave + l.CheckBytes, rs::kMaxCodeword);
  }
}

TEST(SectorImage, SealedImagesAreCodewordsInEveryInterleave) {
  const auto l = simdrive::LayoutFor('B', 512);
  std::vector<uint8_t> image(l.Recorded());
  std::mt19937 rng(3);
  for (size_t i = 0; i < l.Protected(); ++i) image[i] = static_cast<uint8_t>(rng());
  simdrive::SealImage(l, image);
  const auto clean = simdrive::ImageSyndromes(l, image);
  EXPECT_TRUE(std::all_of(clean.begin(), clean.end(), [](uint8_t v) { return v == 0; }));
  // One flipped bit shows in exactly one codeword: the byte's position mod 3.
  image[100] ^= 0x10;
  const auto s = simdrive::ImageSyndromes(l, image);
  for (size_t k = 0; k < 3; ++k) {
    const bool hit = s[2 * k] != 0 || s[2 * k + 1] != 0;
    EXPECT_EQ(hit, k == 100 % 3) << k;
  }
}

TEST(SectorImage, ErrorSpanInBits) {
  struct Case {
    std::vector<uint8_t> A, B;
    size_t Bits;
  };
  const Case cases[] = {
      {{0, 0, 0}, {0, 0, 0}, 0},
      {{0x80, 0, 0}, {0, 0, 0}, 1},
      {{0x01, 0x80, 0}, {0, 0, 0}, 2},       // across a byte boundary
      {{0xE0, 0, 0}, {0, 0, 0}, 3},
      {{0x40, 0x00, 0x02}, {0, 0, 0}, 22},   // bit 1 to bit 22
      {{0xFF, 0xFF, 0xFF}, {0x7F, 0xFF, 0xFE}, 24},
  };
  for (const auto& c : cases) EXPECT_EQ(simdrive::ErrorSpanBits(c.A, c.B), c.Bits);
}

}  // namespace
}  // namespace simtest
