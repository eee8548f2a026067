// Defect management: FORMAT UNIT (04h), REASSIGN BLOCKS (07h), READ DEFECT DATA
// (37h) and the family's MANAGE PRIMARY (FDh). Defect lists travel in physical
// sector format (format code 5), the only one the drive keeps.
#include <algorithm>

#include "bytes.h"
#include "commands.h"

namespace simdrive {

namespace {

constexpr uint8_t kPhysicalSectorFormat = 5;

// Header byte 1 of the FORMAT UNIT parameter list.
constexpr uint8_t kFormatOptionsValid = 0x80;
constexpr uint8_t kDisablePrimary = 0x40;
constexpr uint8_t kDisableCertification = 0x20;
constexpr uint8_t kStopOnListError = 0x10;
constexpr uint8_t kInitializationPattern = 0x08;
constexpr uint8_t kDisableSavePointer = 0x04;
constexpr uint8_t kImmediate = 0x02;

// A defect list parameter list: a 4-byte header whose bytes 2-3 give the length
// of the entries that follow. Only the bytes the header announces are taken.
std::vector<DefectEntry> ReceiveDefectList(Target& t, Request& rq, uint8_t& headerFlags) {
  const auto header = ReceiveData(rq, 4);
  headerFlags = header[1];
  const uint64_t length = GetBe16(header, 2);
  if (length % 8 != 0) ThrowInvalidParameter(2);
  const auto list = ReceiveData(rq, 4 + length);
  return ParseDefectEntries(t, list.subspan(4), 4);
}

}  // namespace

void FormatUnit(Target& t, Request& rq) {
  const uint8_t b1 = rq.Cdb[1] & 0x1F;
  const bool fmtData = b1 & 0x10;
  const bool cmpLst = b1 & 0x08;
  if (GetBe16(rq.Cdb, 3) > 1) ThrowInvalidCdbField(3);  // interleave: the drive's own (0) or 1:1
  FormatRequest request;
  // Without options the drive certifies, as it does at the factory.
  request.Certify = true;
  if (fmtData) {
    uint8_t flags = 0;
    request.Added = ReceiveDefectList(t, rq, flags);
    if (!request.Added.empty() && (b1 & 0x07) != kPhysicalSectorFormat) ThrowInvalidCdbField(1, 2);
    if (flags & kFormatOptionsValid) {
      if (flags & (kInitializationPattern | kDisableSavePointer)) ThrowInvalidParameter(1, 3);
      request.KeepPrimary = !(flags & kDisablePrimary);
      request.Certify = !(flags & kDisableCertification);
    } else if (flags & (kDisablePrimary | kDisableCertification | kStopOnListError | kInitializationPattern |
                        kDisableSavePointer)) {
      ThrowInvalidParameter(1);  // options without the options-valid bit
    }
    request.Immediate = flags & kImmediate;
    request.KeepGrown = !cmpLst;
  } else if (cmpLst) {
    ThrowInvalidCdbField(1, 3);  // a complete list needs a list
  }
  FormatMedium(t, request, rq.ServiceUs);
}

void ReassignBlocks(Target& t, Request& rq) {
  const auto header = ReceiveData(rq, 4);
  const uint64_t length = GetBe16(header, 2);
  if (length % 4 != 0) ThrowInvalidParameter(2);
  const auto list = ReceiveData(rq, 4 + length).subspan(4);
  for (size_t at = 0; at < list.size(); at += 4) CheckBlockRange(t, GetBe32(list, at), 1);
  // Each block costs the drive a revolution to read it and one to write its spare.
  // What was reassigned before a failure stays reassigned.
  try {
    for (size_t at = 0; at < list.size(); at += 4) {
      ReassignBlock(t, GetBe32(list, at));
      rq.ServiceUs += 2ull * t.Timing->RevolutionUs();
    }
  } catch (const SenseError&) {
    PersistNvram(t);
    throw;
  }
  PersistNvram(t);
}

// The P list, the G list or both (P first), in physical sector format whatever
// format was asked for; header byte 1 says which lists and which format came.
void ReadDefectData(Target& t, Request& rq) {
  const bool primary = rq.Cdb[2] & 0x10;
  const bool grown = rq.Cdb[2] & 0x08;
  std::vector<DefectEntry> entries;
  if (primary) entries = t.Nvram.PrimaryDefects;
  if (grown) entries.insert(entries.end(), t.Nvram.GrownDefects.begin(), t.Nvram.GrownDefects.end());
  const size_t count = std::min(entries.size(), kMaxDefectEntries);
  std::vector<uint8_t> out(4 + 8 * count, 0);
  out[1] = static_cast<uint8_t>((primary ? 0x10 : 0) | (grown ? 0x08 : 0) | kPhysicalSectorFormat);
  PutBe16(out, 2, 8 * count);
  for (size_t i = 0; i < count; ++i) {
    const auto e = std::span(out).subspan(4 + 8 * i, 8);
    PutBe24(e, 0, entries[i].Cylinder);
    e[3] = entries[i].Head;
    PutBe32(e, 4, entries[i].Sector);
  }
  SendData(rq, out, GetBe16(rq.Cdb, 7));
}

// Byte 1: 10h a list is sent, 08h it replaces the P list (else it extends it),
// bits 2-0 its format. Without a list the P list is deleted. The medium is
// formatted afterwards in every case.
void ManagePrimaryList(Target& t, Request& rq) {
  const uint8_t b1 = rq.Cdb[1] & 0x1F;
  const bool supplied = b1 & 0x10;
  const bool complete = b1 & 0x08;
  std::optional<std::vector<DefectEntry>> list;
  if (supplied) {
    if ((b1 & 0x07) != kPhysicalSectorFormat) ThrowInvalidCdbField(1, 2);
    uint8_t flags = 0;
    list = ReceiveDefectList(t, rq, flags);
  } else if (complete) {
    ThrowInvalidCdbField(1, 3);
  }
  ManagePrimary(t, list, complete, rq.ServiceUs);
}

}  // namespace simdrive
