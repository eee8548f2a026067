#include "maint/firmware_scan.h"

#include <optional>

#include "protocol/bytes.h"
#include "protocol/firmware_records.h"

namespace maint {

namespace fw = protocol;

namespace {

// A record's length from the bytes at offset `at` (a data record's may be 0 or
// less); 0 for a type that does not exist; nothing when a data record's header is
// not all there yet.
std::optional<int32_t> RecordLengthAt(std::span<const uint8_t> bytes, uint32_t at) {
  const uint8_t type = bytes[at];
  if (type != fw::kDataRecordType) return fw::FixedRecordLength(type);
  if (at + fw::kDataRecordHeader > bytes.size()) return std::nullopt;
  const uint16_t start = protocol::GetBe16(bytes, at + 1);
  const uint16_t end = protocol::GetBe16(bytes, at + 3);
  return fw::DataRecordLength(start, end);
}

}  // namespace

ChunkScan ScanChunk(std::span<const uint8_t> bytes, bool fileEndsHere) {
  ChunkScan scan;
  const uint32_t read = static_cast<uint32_t>(bytes.size());
  uint32_t p = 1;
  for (;;) {
    std::optional<int32_t> length;
    if (p <= read) length = RecordLengthAt(bytes, p - 1);
    const bool dataRecord = p <= read && bytes[p - 1] == fw::kDataRecordType;
    if (length && !dataRecord && *length == 0) {
      scan.End = ChunkEnd::CorruptRecord;
      break;
    }
    if (p <= read && bytes[p - 1] == fw::kEndRecordType) {
      scan.End = ChunkEnd::EndRecord;
      scan.Consumed = p + 1;
      break;
    }
    if (length && *length > static_cast<int32_t>(kChunkLimit)) {
      scan.End = ChunkEnd::RecordTooLarge;
      break;
    }
    // A data record must at least hold its type, addresses and checksum; a shorter
    // one would have the scan read its own addresses as the next records.
    if (length && dataRecord && *length < fw::kDataRecordFrame) {
      scan.End = ChunkEnd::RecordTooShort;
      break;
    }
    // The record fits with two bytes to spare for the marker.
    if (!length || p + static_cast<uint32_t>(*length) + 1 > read) {
      scan.Consumed = p - 1;
      // What does not fit now never will: the file has no more bytes, or the record
      // is all the chunk holds.
      if (fileEndsHere) {
        scan.End = ChunkEnd::NoEndRecord;
      } else if (p == 1) {
        scan.End = ChunkEnd::RecordTooLarge;
      } else {
        scan.End = ChunkEnd::RecordDoesNotFit;
      }
      break;
    }
    scan.RecordLengths.push_back(*length);
    p += static_cast<uint32_t>(*length);
  }
  scan.MarkerPosition = p;
  return scan;
}

const char* ChunkEndMessage(ChunkEnd end) {
  switch (end) {
    case ChunkEnd::CorruptRecord: return "Corrupt record";
    case ChunkEnd::RecordTooLarge: return "Download failed: file record size is larger than program buffer size";
    case ChunkEnd::RecordTooShort: return "Download failed: data record shorter than its 7-byte frame";
    case ChunkEnd::NoEndRecord: return "Download failed: the file ends without an end record";
    case ChunkEnd::RecordDoesNotFit:
    case ChunkEnd::EndRecord: break;
  }
  return "";
}

}  // namespace maint
