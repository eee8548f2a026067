// Fuzz target: the record scan of a firmware download, on any chunk of a file.
// Byte 0 says whether the file ends with the chunk; the rest is the chunk (at
// most the chunk limit).
//
// Whatever the records claim: the records that fit lie end to end from the
// chunk's start, the end marker goes within the chunk's buffer (the download
// writes FFh 00h there and sends markerPosition + 1 bytes from a 64 KiB buffer),
// and the next chunk never starts before this one's records end.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <numeric>
#include <vector>

#include "bench.h"
#include "maint/firmware_scan.h"

namespace {

void Require(bool holds, const char* what) {
  if (holds) return;
  std::fprintf(stderr, "ScanChunk: %s\n", what);
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return -1;
  const bool fileEndsHere = (data[0] & 1) != 0;
  // The chunk exactly as long as the bytes read, so that a read past it is caught.
  std::vector<uint8_t> chunk(data + 1, data + 1 + std::min<size_t>(size - 1, maint::kChunkLimit));
  const maint::ChunkScan scan = maint::ScanChunk(chunk, fileEndsHere);

  const int64_t recorded = std::accumulate(scan.RecordLengths.begin(), scan.RecordLengths.end(), int64_t{0});
  Require(std::all_of(scan.RecordLengths.begin(), scan.RecordLengths.end(), [](int32_t n) { return n > 0; }),
          "a record of no length was taken");
  Require(scan.MarkerPosition >= 1 && int64_t{scan.MarkerPosition} == recorded + 1,
          "the marker does not follow the records that fit");
  const bool goesOn = ChunkEndMessage(scan.End)[0] == '\0';
  if (goesOn) {
    Require(scan.MarkerPosition + 1 <= drvbench::kDataBufferSize, "the chunk with its marker is larger than the buffer");
    Require(scan.Consumed >= static_cast<uint32_t>(recorded), "the next chunk starts inside this one's records");
    Require(scan.Consumed <= chunk.size() + 1, "the next chunk starts beyond the bytes scanned");
    Require(scan.End != maint::ChunkEnd::RecordDoesNotFit || scan.Consumed > 0, "a chunk that sends nothing and goes on");
  }
  return 0;
}
