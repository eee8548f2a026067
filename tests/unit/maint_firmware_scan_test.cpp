// The record scan of DOWNLOAD: which records of a chunk fit with the end marker,
// where the next chunk begins, and the files that could never be sent.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "maint/firmware_scan.h"

namespace {

using Bytes = std::vector<uint8_t>;

// A data record from start to end with the given fill byte (checksum not checked here).
Bytes DataRecord(uint16_t start, uint16_t end, uint8_t fill = 0x5A) {
  Bytes r = {0x00, static_cast<uint8_t>(start >> 8), static_cast<uint8_t>(start), static_cast<uint8_t>(end >> 8),
             static_cast<uint8_t>(end)};
  if (end >= start) r.insert(r.end(), end - start + 1u, fill);
  r.push_back(0x12);
  r.push_back(0x34);
  return r;
}

Bytes Join(std::initializer_list<Bytes> parts) {
  Bytes all;
  for (const Bytes& p : parts) all.insert(all.end(), p.begin(), p.end());
  return all;
}

const Bytes kEnd = {0xFF, 0x00};

TEST(ScanChunk, RecordsUpToTheEndRecordMarkerGoesOverIt) {
  // 11 + 2 + 4 bytes of records, then the end record at position 18.
  const Bytes chunk = Join({DataRecord(0, 3), {0x01, 0x00}, {0x02, 0x34, 0x32, 0x31}, kEnd});
  const maint::ChunkScan scan = maint::ScanChunk(chunk, true);
  EXPECT_EQ(scan.End, maint::ChunkEnd::EndRecord);
  EXPECT_EQ(scan.RecordLengths, (std::vector<int32_t>{11, 2, 4}));
  EXPECT_EQ(scan.MarkerPosition, 18u);
  EXPECT_EQ(scan.Consumed, 19u);  // past the end record's two bytes
}

TEST(ScanChunk, ADataRecordFrom0To00FFhIs263BytesLong) {
  const maint::ChunkScan scan = maint::ScanChunk(Join({DataRecord(0x0000, 0x00FF), kEnd}), true);
  ASSERT_EQ(scan.End, maint::ChunkEnd::EndRecord);
  EXPECT_EQ(scan.RecordLengths, (std::vector<int32_t>{263}));
  EXPECT_EQ(scan.MarkerPosition, 264u);
}

TEST(ScanChunk, ARecordNeedsTwoSpareBytesToFit) {
  // Two 8-byte records read as 17 bytes: the second ends at 16, and 9 + 8 + 1 = 18
  // exceeds 17, so it starts the next chunk; with 18 bytes it fits.
  const Bytes two = Join({DataRecord(0, 0), DataRecord(1, 1)});
  Bytes read17 = two;
  read17.push_back(0x00);
  maint::ChunkScan scan = maint::ScanChunk(read17, false);
  EXPECT_EQ(scan.End, maint::ChunkEnd::RecordDoesNotFit);
  EXPECT_EQ(scan.RecordLengths, (std::vector<int32_t>{8}));
  EXPECT_EQ(scan.MarkerPosition, 9u);
  EXPECT_EQ(scan.Consumed, 8u);  // the next chunk starts at the record that did not fit

  Bytes read18 = read17;
  read18.push_back(0x00);
  scan = maint::ScanChunk(read18, false);
  EXPECT_EQ(scan.RecordLengths, (std::vector<int32_t>{8, 8}));
  EXPECT_EQ(scan.MarkerPosition, 17u);
}

TEST(ScanChunk, ADataRecordWhoseAddressesAreNotAllReadYetWaitsForTheNextChunk) {
  // Only the type and two address bytes of the second record are in the read: its
  // length is unknown, which is not a bad length.
  const Bytes chunk = Join({DataRecord(0, 0), {0x00, 0x10, 0x00}});
  const maint::ChunkScan scan = maint::ScanChunk(chunk, false);
  EXPECT_EQ(scan.End, maint::ChunkEnd::RecordDoesNotFit);
  EXPECT_EQ(scan.Consumed, 8u);
}

struct BadFile {
  const char* Name;
  Bytes Chunk;
  bool FileEndsHere;
  maint::ChunkEnd End;
  std::vector<int32_t> Listed;
};

class ScanChunkRefuses : public testing::TestWithParam<BadFile> {};

TEST_P(ScanChunkRefuses, WithTheReason) {
  const BadFile& c = GetParam();
  const maint::ChunkScan scan = maint::ScanChunk(c.Chunk, c.FileEndsHere);
  EXPECT_EQ(scan.End, c.End);
  EXPECT_EQ(scan.RecordLengths, c.Listed);
  EXPECT_STRNE(maint::ChunkEndMessage(scan.End), "");
}

Bytes FullChunkOfOneRecord(uint16_t end) {
  Bytes chunk = DataRecord(0, end);
  chunk.resize(maint::kChunkLimit, 0);
  return chunk;
}

INSTANTIATE_TEST_SUITE_P(
    Files, ScanChunkRefuses,
    testing::Values(
        BadFile{"TypeSeven", Join({DataRecord(0, 0), {0x07, 0x00}, kEnd}), true, maint::ChunkEnd::CorruptRecord, {8}},
        BadFile{"TypeFE", {0xFE, 0x00, 0xFF, 0x00}, true, maint::ChunkEnd::CorruptRecord, {}},
        // end 8 or more below start: a length of 0 or less
        BadFile{"LengthZero", Join({DataRecord(0x0008, 0x0000), kEnd}), true, maint::ChunkEnd::RecordTooShort, {}},
        BadFile{"LengthNegative", Join({DataRecord(0xFFFF, 0x0000), kEnd}), true, maint::ChunkEnd::RecordTooShort, {}},
        // a positive length shorter than the record's own frame
        BadFile{"LengthFour", Join({DataRecord(0x0005, 0x0001), kEnd}), true, maint::ChunkEnd::RecordTooShort, {}},
        // 65535 + 8 bytes: more than any chunk
        // a record of its frame alone passes; the next is 65535 + 8 bytes, more than any chunk
        BadFile{"Length65543", Join({DataRecord(0x0001, 0x0000), {0x00, 0x00, 0x00, 0xFF, 0xFF}}), true,
                maint::ChunkEnd::RecordTooLarge, {7}},
        BadFile{"RecordOver65535", {0x00, 0x00, 0x00, 0xFF, 0xFF, 0x00, 0x00}, false, maint::ChunkEnd::RecordTooLarge, {}},
        // 65528 data bytes: 65535 bytes long, which leaves no room for the marker
        BadFile{"RecordFillingTheChunk", FullChunkOfOneRecord(0xFFF7), false, maint::ChunkEnd::RecordTooLarge, {}},
        BadFile{"NoEndRecordAfterARecord", DataRecord(0, 3), true, maint::ChunkEnd::NoEndRecord, {}},
        BadFile{"NoEndRecordAfterTwo", Join({DataRecord(0, 3), DataRecord(4, 7)}), true, maint::ChunkEnd::NoEndRecord,
                {11}},
        BadFile{"CutInsideARecordHeader", {0x00, 0x00}, true, maint::ChunkEnd::NoEndRecord, {}}),
    [](const testing::TestParamInfo<BadFile>& info) { return std::string(info.param.Name); });

TEST(ScanChunk, TheLargestRecordThatFitsIsSentAlone) {
  // 65533 bytes: 1 + 65533 + 1 = 65535 bytes read exactly.
  Bytes chunk = DataRecord(0, 0xFFF5);
  ASSERT_EQ(chunk.size(), 65533u);
  chunk.resize(maint::kChunkLimit, 0);
  const maint::ChunkScan scan = maint::ScanChunk(chunk, false);
  EXPECT_EQ(scan.RecordLengths, (std::vector<int32_t>{65533}));
  EXPECT_EQ(scan.MarkerPosition, 65534u);
}

TEST(ScanChunk, AFileCutAfterTheEndRecordsTypeByteStillEnds) {
  // The end record's second byte is not there; the marker's second byte goes just
  // past the bytes read, which DataBuffer (one byte longer than a chunk) holds.
  const maint::ChunkScan scan = maint::ScanChunk(Bytes{0xFF}, true);
  EXPECT_EQ(scan.End, maint::ChunkEnd::EndRecord);
  EXPECT_EQ(scan.MarkerPosition, 1u);
  EXPECT_EQ(scan.Consumed, 2u);
}

// Chunk after chunk over a whole file, as DOWNLOAD reads it: every chunk ends at a
// record boundary, and the scans together cover the file up to its end record.
TEST(ScanChunk, AFileLargerThanAChunkIsSentInChunksOfWholeRecords) {
  Bytes file;
  for (int i = 0; i < 40; ++i) {
    const Bytes r = DataRecord(static_cast<uint16_t>(i * 0x0800), static_cast<uint16_t>(i * 0x0800 + 0x07FF));
    file.insert(file.end(), r.begin(), r.end());  // 2055 bytes each
  }
  file.insert(file.end(), kEnd.begin(), kEnd.end());
  size_t offset = 0;
  std::vector<size_t> recordsPerChunk;
  for (int guard = 0; guard < 10; ++guard) {
    const size_t bytes = std::min<size_t>(maint::kChunkLimit, file.size() - offset);
    const maint::ChunkScan scan =
        maint::ScanChunk(std::span<const uint8_t>(file.data() + offset, bytes), offset + bytes >= file.size());
    for (int32_t length : scan.RecordLengths) EXPECT_EQ(length, 2055);
    recordsPerChunk.push_back(scan.RecordLengths.size());
    offset += scan.Consumed;
    if (scan.End == maint::ChunkEnd::EndRecord) break;
    ASSERT_EQ(scan.End, maint::ChunkEnd::RecordDoesNotFit);
    EXPECT_EQ(scan.MarkerPosition, scan.Consumed + 1);
  }
  // 31 records take 63705 bytes; a 32nd would need 63706 + 2055 + 1 > 65535.
  EXPECT_EQ(recordsPerChunk, (std::vector<size_t>{31, 9}));
  EXPECT_EQ(offset, file.size());
}

}  // namespace
