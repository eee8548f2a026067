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
  std::optional<uint64_t> block;  // absent: no logical block lives there
  std::optional<Chs> logical;
  Chs physical;
  uint8_t flags = 0;
};

Chs GetChs(std::span<const uint8_t> a) {
  return {GetBe24(a, 0), a[3], GetBe32(a, 4)};
}

void PutChs(std::span<uint8_t> a, const Chs& c) {
  PutBe24(a, 0, c.cylinder);
  a[3] = static_cast<uint8_t>(c.head);
  PutBe32(a, 4, c.sector);
}

Located Locate(const Target& t, uint8_t format, std::span<const uint8_t> address) {
  const Geometry& g = t.geometry;
  Located at;
  if (format == kBlockFormat) {
    const uint64_t lba = GetBe32(address, 0);
    if (lba >= t.Blocks()) ThrowBlockOutOfRange(lba);
    at.block = lba;
    at.logical = g.BlockToLogical(lba);
    at.physical = *g.LogicalToPhysical(*at.logical);
  } else if (format == kLogicalFormat) {
    const Chs logical = GetChs(address);
    const auto physical = g.LogicalToPhysical(logical);
    if (!physical) ThrowSense(key::kIllegalRequest, 0x21);
    at.logical = logical;
    at.physical = *physical;
    at.block = g.LogicalToBlock(logical);
  } else {
    at.physical = GetChs(address);
    switch (g.Classify(at.physical)) {
      case Place::Outside: ThrowSense(key::kIllegalRequest, 0x21);
      case Place::ReservedCylinder: at.flags = kReservedArea | kAlternateTrack; break;
      case Place::SpareSector: at.flags = kAlternateSector; break;
      case Place::User:
        at.logical = g.PhysicalToLogical(at.physical);
        at.block = g.LogicalToBlock(*at.logical);
        break;
    }
  }
  if (at.block && *at.block >= t.Blocks()) {
    at.block.reset();  // a user sector beyond the capacity the drive reports
    at.flags |= kReservedArea;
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

  auto& r = t.diagnosticResults;
  r.assign(14, 0);
  r[0] = kTranslateAddress;
  PutBe16(r, 2, 10);
  r[4] = from;
  r[5] = to | at.flags;
  const auto address = std::span(r).subspan(6, 8);
  if (to == kBlockFormat) {
    if (at.block) {
      PutBe32(address, 0, *at.block);
    } else {
      PutBe32(address, 0, 0xFFFFFFFF);
    }
  } else if (to == kPhysicalFormat) {
    PutChs(address, at.physical);
  } else if (at.logical) {
    PutChs(address, *at.logical);
  } else {
    std::fill(address.begin(), address.end(), 0xFF);
  }
}

// The self-test seeks across the whole stroke and back and reads on both ends.
uint64_t SelfTestUs(const Target& t) {
  const uint32_t last = t.geometry.layout().cylinders - 1;
  return 2ull * t.timing->SeekUs(0, last) + 4ull * t.timing->RevolutionUs();
}

}  // namespace

void SendDiagnostic(Target& t, Request& rq) {
  const uint8_t b1 = rq.cdb[1] & 0x1F;
  if (b1 & 0x08) ThrowInvalidCdbField(1, 3);
  const bool pageFormat = b1 & 0x10;
  const bool selfTest = b1 & 0x04;
  const uint64_t length = GetBe16(rq.cdb, 3);
  if (selfTest) {
    if (length != 0) ThrowInvalidCdbField(3);
    CheckReady(t);
    rq.serviceUs += SelfTestUs(t);
    t.headCylinder = 0;
    t.nextLba = UINT64_MAX;
    SupportedPagesResult(t.diagnosticResults);
    return;
  }
  if (length == 0) return;
  if (!pageFormat) ThrowInvalidCdbField(1, 4);
  const auto list = ReceiveData(rq, length);
  if (length < 4 || size_t{4} + GetBe16(list, 2) > length) ThrowSense(key::kIllegalRequest, 0x1A);
  switch (list[0]) {
    case kSupportedPages: SupportedPagesResult(t.diagnosticResults); break;
    case kTranslateAddress: TranslateAddress(t, list); break;
    default: ThrowInvalidParameter(0);
  }
}

void ReceiveDiagnosticResults(Target& t, Request& rq) {
  if (t.diagnosticResults.empty()) SupportedPagesResult(t.diagnosticResults);
  SendData(rq, t.diagnosticResults, GetBe16(rq.cdb, 3));
}

}  // namespace simdrive
