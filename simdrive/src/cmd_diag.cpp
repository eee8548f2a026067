// SEND DIAGNOSTIC and RECEIVE DIAGNOSTIC RESULTS: the self-test and the
// translate-address page.
#include <algorithm>

#include "bytes.h"
#include "commands.h"

namespace simdrive {

namespace {

constexpr uint8_t kSupportedPages = 0x00;
constexpr uint8_t kTranslateAddress = 0x40;

// Address formats of the translate-address page.
constexpr uint8_t kBlockFormat = 0;     // logical block
constexpr uint8_t kPhysicalFormat = 5;  // physical cylinder, head, sector (reserved cylinders and spares counted)
constexpr uint8_t kLogicalFormat = 6;   // the family's own: user cylinder, head and sector

// Result flags of byte 5: the address lies in a reserved area, is a spare sector,
// or is on a spare (reserved) track.
constexpr uint8_t kReservedArea = 0x80;
constexpr uint8_t kAlternateSector = 0x40;
constexpr uint8_t kAlternateTrack = 0x20;

void SupportedPagesResult(std::vector<uint8_t>& out) { out = {kSupportedPages, 0, 0, 2, kSupportedPages, kTranslateAddress}; }

// One address as every form of it the drive can give.
struct Located {
  std::optional<uint64_t> Block;  // absent: no logical block lives there
  std::optional<Chs> Logical;
  Chs Physical;
  uint8_t Flags = 0;
};

Chs GetChs(std::span<const uint8_t> a) {
  return {GetBe24(a, 0), a[3], GetBe32(a, 4)};
}

void PutChs(std::span<uint8_t> a, const Chs& c) {
  PutBe24(a, 0, c.Cylinder);
  a[3] = static_cast<uint8_t>(c.Head);
  PutBe32(a, 4, c.Sector);
}

Located Locate(const Target& t, uint8_t format, std::span<const uint8_t> address) {
  const Geometry& g = t.Geometry;
  Located at;
  if (format == kBlockFormat) {
    const uint64_t lba = GetBe32(address, 0);
    if (lba >= t.Blocks()) ThrowBlockOutOfRange(lba);
    at.Block = lba;
    at.Logical = g.BlockToLogical(lba);
    at.Physical = *g.LogicalToPhysical(*at.Logical);
  } else if (format == kLogicalFormat) {
    const Chs logical = GetChs(address);
    const auto physical = g.LogicalToPhysical(logical);
    if (!physical) ThrowSense(key::kIllegalRequest, 0x21);
    at.Logical = logical;
    at.Physical = *physical;
    at.Block = g.LogicalToBlock(logical);
  } else {
    at.Physical = GetChs(address);
    switch (g.Classify(at.Physical)) {
      case Place::Outside: ThrowSense(key::kIllegalRequest, 0x21);
      case Place::ReservedCylinder: at.Flags = kReservedArea | kAlternateTrack; break;
      case Place::SpareSector: at.Flags = kAlternateSector; break;
      case Place::User:
        at.Logical = g.PhysicalToLogical(at.Physical);
        at.Block = g.LogicalToBlock(*at.Logical);
        break;
    }
  }
  if (at.Block && *at.Block >= t.Blocks()) {
    at.Block.reset();  // a user sector beyond the capacity the drive reports
    at.Flags |= kReservedArea;
  }
  return at;
}

void TranslateAddress(Target& t, std::span<const uint8_t> page) {
  if (GetBe16(page, 2) != 10) ThrowInvalidParameter(2);
  const uint8_t from = page[4] & 0x07;
  const uint8_t to = page[5] & 0x07;
  const auto known = [](uint8_t f) { return f == kBlockFormat || f == kPhysicalFormat || f == kLogicalFormat; };
  if (!known(from)) ThrowInvalidParameter(4);
  if (!known(to)) ThrowInvalidParameter(5);
  const Located at = Locate(t, from, page.subspan(6, 8));

  auto& r = t.DiagnosticResults;
  r.assign(14, 0);
  r[0] = kTranslateAddress;
  PutBe16(r, 2, 10);
  r[4] = from;
  r[5] = to | at.Flags;
  const auto address = std::span(r).subspan(6, 8);
  if (to == kBlockFormat) {
    if (at.Block) {
      PutBe32(address, 0, *at.Block);
    } else {
      PutBe32(address, 0, 0xFFFFFFFF);
    }
  } else if (to == kPhysicalFormat) {
    PutChs(address, at.Physical);
  } else if (at.Logical) {
    PutChs(address, *at.Logical);
  } else {
    std::fill(address.begin(), address.end(), 0xFF);
  }
}

// The self-test seeks across the whole stroke and back and reads on both ends.
uint64_t SelfTestUs(const Target& t) {
  const uint32_t last = t.Geometry.Layout().Cylinders - 1;
  return 2ull * t.Timing->SeekUs(0, last) + 4ull * t.Timing->RevolutionUs();
}

}  // namespace

void SendDiagnostic(Target& t, Request& rq) {
  const uint8_t b1 = rq.Cdb[1] & 0x1F;
  if (b1 & 0x08) ThrowInvalidCdbField(1, 3);
  const bool pageFormat = b1 & 0x10;
  const bool selfTest = b1 & 0x04;
  const uint64_t length = GetBe16(rq.Cdb, 3);
  if (selfTest) {
    if (length != 0) ThrowInvalidCdbField(3);
    CheckReady(t);
    rq.ServiceUs += SelfTestUs(t);
    t.HeadCylinder = 0;
    t.NextLba = UINT64_MAX;
    SupportedPagesResult(t.DiagnosticResults);
    return;
  }
  if (length == 0) return;
  if (!pageFormat) ThrowInvalidCdbField(1, 4);
  const auto list = ReceiveData(rq, length);
  if (length < 4 || size_t{4} + GetBe16(list, 2) > length) ThrowSense(key::kIllegalRequest, 0x1A);
  switch (list[0]) {
    case kSupportedPages: SupportedPagesResult(t.DiagnosticResults); break;
    case kTranslateAddress: TranslateAddress(t, list); break;
    default: ThrowInvalidParameter(0);
  }
}

void ReceiveDiagnosticResults(Target& t, Request& rq) {
  if (t.DiagnosticResults.empty()) SupportedPagesResult(t.DiagnosticResults);
  SendData(rq, t.DiagnosticResults, GetBe16(rq.Cdb, 3));
}

}  // namespace simdrive
