// Fuzz target: SplitRawSectorImage on any READ FULL response. Bytes 0-1 of the
// input are the response length the request reported (which may exceed what the
// buffer holds); the rest is the buffer, exactly as long as the input.
//
// The image moved to the buffer's start comes from within the response, never
// from beyond it or the buffer, whatever the descriptors and length words say.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "address/raw_sector.h"

namespace {

void Require(bool holds, const char* what) {
  if (holds) return;
  std::fprintf(stderr, "SplitRawSectorImage: %s\n", what);
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return -1;
  const size_t responseLength = size_t{data[0]} << 8 | data[1];
  std::vector<uint8_t> buffer(data + 2, data + size);
  const std::vector<uint8_t> response = buffer;
  const address::RawSectorFields fields = address::SplitRawSectorImage(buffer, responseLength);

  const size_t end = std::min({responseLength, size_t{fields.Announced}, response.size()});
  Require(fields.ImageBytes <= end, "an image longer than the response");
  auto byteAt = [&](size_t i) -> size_t { return i < response.size() ? response[i] : 0; };
  Require(fields.Announced == (byteAt(0) << 8 | byteAt(1)) + 2,
          "the announced size is not the response's own length word + 2");
  // The image is the response's last imageBytes bytes up to its end.
  Require(std::equal(buffer.begin(), buffer.begin() + fields.ImageBytes,
                     response.begin() + static_cast<std::ptrdiff_t>(end - fields.ImageBytes)),
          "the image is not the bytes after the descriptors");
  return 0;
}
