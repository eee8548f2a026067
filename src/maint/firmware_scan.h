// The record scan of a firmware download: which whole records of one chunk read
// from the file fit in a WRITE BUFFER with its end marker, and where the next
// chunk begins. The file is outside input: every length is checked before it is
// used, and a file that could never be sent ends the download with a reason.
#pragma once
#include <cstdint>
#include <span>
#include <vector>

namespace maint {

// The most a chunk holds: one 16-bit transfer length of DataBuffer.
constexpr uint32_t kChunkLimit = 65535;

enum class ChunkEnd {
  RecordDoesNotFit,  // the next record begins the next chunk
  EndRecord,         // the chunk holds the end of the image
  CorruptRecord,     // a record of a type that does not exist
  RecordTooLarge,    // a record that cannot fit any chunk
  RecordTooShort,    // a data record shorter than its own frame
  NoEndRecord,       // the file ends before its end record
};

struct ChunkScan {
  ChunkEnd End = ChunkEnd::RecordDoesNotFit;
  // Where FFh 00h goes (1-based): after the last record that fits, or over the end
  // record. The chunk sent is markerPosition + 1 bytes.
  uint32_t MarkerPosition = 1;
  // How far the next chunk's file offset lies beyond this chunk's.
  uint32_t Consumed = 0;
  std::vector<int32_t> RecordLengths;  // of the records that fit, in order
};

// Scans bytes read from the file (at most kChunkLimit); fileEndsHere says that
// they run to the end of the file.
ChunkScan ScanChunk(std::span<const uint8_t> bytes, bool fileEndsHere);

// The error text of a scan that ends the download; empty for the two ends that
// let it go on.
const char* ChunkEndMessage(ChunkEnd end);

}  // namespace maint
