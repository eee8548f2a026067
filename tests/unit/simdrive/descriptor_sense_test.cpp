// Descriptor-format sense data of a drive set to "sense = descriptor".
#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "sense.h"

namespace {

using simdrive::BuildDescriptorSense;
using simdrive::SenseError;

// The buffer starts full of 0xEE, so the zeros checked after the returned length prove that the
// builder clears the rest of the buffer itself.
std::vector<uint8_t> Built(const SenseError& error) {
  std::array<uint8_t, 64> out{};
  out.fill(0xEE);
  const uint8_t length = BuildDescriptorSense(error, out);
  for (size_t i = length; i < out.size(); ++i) EXPECT_EQ(out[i], 0) << i;
  return {out.begin(), out.begin() + length};
}

TEST(DescriptorSense, HeaderAndTheDescriptorsThatApply) {
  // Byte 7 counts the bytes after the 8-byte header: 12 for an information descriptor, 8 for a
  // field pointer, 12 + 4 = 16 with the incorrect-length one. In the pointer, 0xCC is valid
  // (0x80), in the CDB (0x40), bit number valid (0x08) and bit 4.
  const struct {
    const char* What;
    SenseError Error;
    std::vector<uint8_t> Bytes;
  } cases[] = {
      {"no sense", SenseError{}, {0x72, 0, 0, 0, 0, 0, 0, 0}},
      {"a failing block",
       SenseError{.Key = 3, .Asc = 0x11, .Information = 0x1234},
       {0x72, 3, 0x11, 0, 0, 0, 0, 12, 0x00, 0x0A, 0x80, 0, 0, 0, 0, 0, 0, 0, 0x12, 0x34}},
      {"a field pointer to bit 4 of CDB byte 1",
       SenseError{.Key = 5, .Asc = 0x24, .FieldPointer = 1, .BitPointer = 4, .InCdb = true},
       {0x72, 5, 0x24, 0, 0, 0, 0, 8, 0x02, 0x06, 0, 0, 0xCC, 0x00, 0x01, 0}},
      {"a wrong length with its difference",
       SenseError{.Key = 5, .Asc = 0x24, .Information = 4, .IncorrectLength = true},
       {0x72, 5, 0x24, 0, 0, 0, 0, 16, 0x00, 0x0A, 0x80, 0, 0, 0, 0, 0, 0, 0, 0, 4, 0x05, 0x02, 0x00, 0x20}},
  };
  for (const auto& c : cases) EXPECT_EQ(Built(c.Error), c.Bytes) << c.What;
}

}  // namespace
