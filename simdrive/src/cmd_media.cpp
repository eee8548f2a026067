// Reading, writing and verifying blocks. Data moves between media.img and the
// caller's buffer in one pread or pwrite; nothing the size of a transfer is
// allocated or copied.
#include <algorithm>

#include "altered_images.h"
#include "bytes.h"
#include "commands.h"

namespace simdrive {

namespace {

struct BlockRange {
  uint64_t Lba;
  uint64_t Count;
};

BlockRange Cdb10Range(const Request& rq) {
  if (rq.Cdb[1] & 0x01) ThrowInvalidCdbField(1, 0);  // relative addressing is not supported
  return {GetBe32(rq.Cdb, 2), GetBe16(rq.Cdb, 7)};
}

// The 16-byte forms: the address in bytes 2 to 9, the number of blocks in 10 to 13.
BlockRange Cdb16Range(const Request& rq) { return {GetBe64(rq.Cdb, 2), GetBe32(rq.Cdb, 10)}; }

// An unrecoverable block: the drive retried as often as page 01h allows and the
// ECC could not correct what it read.
// The error goes into the drive's data error log before it is answered.
[[noreturn]] void ThrowMediumError(Target& t, uint64_t lba) {
  SenseError e{.Key = key::kMediumError, .Asc = 0x11, .Ascq = 0x00, .Information = lba};
  const uint8_t retries = t.ModePages.Page(0x01, PageControl::Current)[3];
  if (t.SenseFormat() == SenseFormat::Short) e.DeviceError = std::array<uint8_t, 4>{0xC0, 0x42, 0x00, retries};
  RecordReadError(t, lba, false, {.Retries = retries, .DeviceError = DeviceErrorBytes(e, t.SenseFormat())});
  throw e;
}

uint64_t Offset(const Target& t, uint64_t lba) { return lba * t.BlockLength(); }

void ReadBlocks(Target& t, Request& rq, BlockRange range) {
  const auto [lba, count] = range;
  CheckBlockRange(t, lba, count);
  AccessMedia(t, rq, lba, count);
  // Blocks before an unreadable one reach the initiator; the transfer stops there.
  const auto bad = FirstUnreadableBlock(t, lba, count);
  const uint64_t good = bad ? *bad - lba : count;
  // A block whose sector image was altered and that the ECC cannot put right ends it too.
  const AlteredRead altered = ReadAlteredBlocks(t, lba, good);
  const uint64_t readable = altered.GoodBlocks * t.BlockLength();
  const size_t bytes = static_cast<size_t>(std::min<uint64_t>(readable, rq.Data.size()));
  rq.Overrun = readable > rq.Data.size();
  if (bytes > 0 && !t.Media.Read(Offset(t, lba), rq.Data.first(bytes))) ThrowMediumError(t, lba);
  rq.Transferred = static_cast<uint32_t>(bytes);
  if (altered.Error) throw *altered.Error;
  if (bad) ThrowMediumError(t, *bad);
  if (altered.Recovered) throw *altered.Recovered;
}

void WriteBlocks(Target& t, Request& rq, BlockRange range) {
  const auto [lba, count] = range;
  CheckBlockRange(t, lba, count);
  const auto in = ReceiveData(rq, count * t.BlockLength());
  AccessMedia(t, rq, lba, count);
  // The data first, the altered images of the blocks after: a drive stopped in
  // between holds the new data, and the stale images no longer count.
  if (!in.empty() && !t.Media.Write(Offset(t, lba), in)) {
    throw SenseError{.Key = key::kMediumError, .Asc = 0x0C, .Ascq = 0x00, .Information = lba};
  }
  ForgetAlteredBlocks(t, lba, count);
}

// Without BytChk the drive reads the blocks back and checks their ECC; with it, it
// also compares them with the data the initiator sends.
void VerifyBlocks(Target& t, Request& rq, BlockRange range) {
  const bool byteCheck = rq.Cdb[1] & 0x02;
  const auto [lba, count] = range;
  CheckBlockRange(t, lba, count);
  const auto bad = FirstUnreadableBlock(t, lba, count);
  const uint64_t good = bad ? *bad - lba : count;
  const AlteredRead altered = ReadAlteredBlocks(t, lba, good);
  if (byteCheck) {
    const uint32_t bl = t.BlockLength();
    const auto expected = ReceiveData(rq, count * bl);
    const uint64_t perPass = kScratchBytes / bl;
    for (uint64_t done = 0; done < altered.GoodBlocks; done += perPass) {
      const uint64_t n = std::min(perPass, altered.GoodBlocks - done);
      const auto have = std::span(t.Scratch).first(static_cast<size_t>(n * bl));
      if (!t.Media.Read(Offset(t, lba + done), have)) ThrowMediumError(t, lba + done);
      const auto want = expected.subspan(static_cast<size_t>(done * bl), have.size());
      const auto diff = std::mismatch(have.begin(), have.end(), want.begin());
      if (diff.first != have.end()) {
        const uint64_t at = lba + done + static_cast<uint64_t>(diff.first - have.begin()) / bl;
        throw SenseError{.Key = key::kMiscompare, .Asc = 0x1D, .Ascq = 0x00, .Information = at};
      }
    }
  }
  AccessMedia(t, rq, lba, count);
  if (altered.Error) throw *altered.Error;
  if (bad) ThrowMediumError(t, *bad);
  if (altered.Recovered) throw *altered.Recovered;
}


// LBdata puts the block's address into its first four bytes, PBdata the physical
// sector address (cylinder, head, sector) into its first eight.
void StampBlock(const Target& t, std::span<uint8_t> block, uint64_t lba, bool lbData, bool pbData) {
  if (lbData) PutBe32(block, 0, lba);
  if (pbData) {
    const Chs p = *t.Geometry.LogicalToPhysical(*t.Geometry.BlockToLogical(lba));
    PutBe24(block, 0, p.Cylinder);
    block[3] = static_cast<uint8_t>(p.Head);
    PutBe32(block, 4, p.Sector);
  }
}


void WriteSameBlocks(Target& t, Request& rq, BlockRange range) {
  const uint8_t b1 = rq.Cdb[1] & 0x1F;
  const bool pbData = b1 & 0x02;
  const bool lbData = b1 & 0x04;
  if (pbData && lbData) ThrowInvalidCdbField(1, 2);
  auto [lba, count] = range;
  if (lba >= t.Blocks()) ThrowBlockOutOfRange(lba);
  if (count == 0) count = t.Blocks() - lba;  // zero blocks: to the end of the medium
  CheckBlockRange(t, lba, count);
  const uint32_t bl = t.BlockLength();
  const auto block = ReceiveData(rq, bl);
  AccessMedia(t, rq, lba, count);
  // The blocks go to media.img before their altered images leave nvram, as for
  // WRITE: stopped in between, the drive finds the new data under stale images.
  const bool zeros = std::all_of(block.begin(), block.end(), [](uint8_t b) { return b == 0; });
  if (zeros && !lbData && !pbData && t.Media.Zero(Offset(t, lba), count * bl)) {
    ForgetAlteredBlocks(t, lba, count);
    return;
  }

  // Lay out as many copies as the work area holds and write them run by run.
  const uint64_t perRun = kScratchBytes / bl;
  for (uint64_t i = 0; i < std::min(perRun, count); ++i) std::copy(block.begin(), block.end(), t.Scratch.begin() + i * bl);
  for (uint64_t done = 0; done < count; done += perRun) {
    const uint64_t n = std::min(perRun, count - done);
    const auto run = std::span(t.Scratch).first(static_cast<size_t>(n * bl));
    for (uint64_t i = 0; i < n && (lbData || pbData); ++i) {
      StampBlock(t, run.subspan(static_cast<size_t>(i * bl), bl), lba + done + i, lbData, pbData);
    }
    if (!t.Media.Write(Offset(t, lba + done), run)) {
      throw SenseError{.Key = key::kMediumError, .Asc = 0x0C, .Ascq = 0x00,
                       .Information = lba + done};
    }
  }
  ForgetAlteredBlocks(t, lba, count);
}

}  // namespace

void Read10(Target& t, Request& rq) { ReadBlocks(t, rq, Cdb10Range(rq)); }
void Write10(Target& t, Request& rq) { WriteBlocks(t, rq, Cdb10Range(rq)); }
void Verify10(Target& t, Request& rq) { VerifyBlocks(t, rq, Cdb10Range(rq)); }
void WriteSame(Target& t, Request& rq) { WriteSameBlocks(t, rq, Cdb10Range(rq)); }
void Read16(Target& t, Request& rq) { ReadBlocks(t, rq, Cdb16Range(rq)); }
void Write16(Target& t, Request& rq) { WriteBlocks(t, rq, Cdb16Range(rq)); }
void Verify16(Target& t, Request& rq) { VerifyBlocks(t, rq, Cdb16Range(rq)); }
void WriteSame16(Target& t, Request& rq) { WriteSameBlocks(t, rq, Cdb16Range(rq)); }

}  // namespace simdrive
