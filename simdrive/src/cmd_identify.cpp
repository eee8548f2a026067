// What the drive says about itself: inquiry data and capacity.
#include <algorithm>

#include "bytes.h"
#include "commands.h"
#include "protocol/read_capacity.h"

namespace simdrive {

namespace {

constexpr uint8_t kNoUnit = 0x7F;  // peripheral qualifier 3, device type 1Fh

void StandardInquiry(const Target& t, const Request& rq, std::span<uint8_t, 36> d) {
  const uint8_t version = t.definition == 1 ? 0x01 : 0x02;  // as CHANGE DEFINITION set it
  d[0] = rq.lun == 0 ? 0x00 : kNoUnit;  // direct-access device
  d[1] = 0x00;                          // fixed medium
  d[2] = version;                       // ANSI version
  d[3] = version;                       // response data format
  d[4] = 36 - 5;
  d[7] = t.model->inquiryFlags;
  PutText(d, 8, 8, t.config.vendor);
  PutText(d, 16, 16, t.config.product);
  PutText(d, 32, 4, t.nvram.identity.firmwareRevision);
}

// Vital product data: the supported pages, the unit serial number (80h) and the
// maker's manufacturing page (E0h).
size_t VitalProductPage(const Target& t, uint8_t page, std::span<uint8_t> d) {
  const Identity& id = t.nvram.identity;
  d[1] = page;
  switch (page) {
    case 0x00:
      d[3] = 3;
      d[4] = 0x00;
      d[5] = 0x80;
      d[6] = 0xE0;
      return 7;
    case 0x80:
      d[3] = 10;
      PutText(d, 4, 10, id.serial);
      return 14;
    case 0xE0:
      d[3] = 56 - 4;
      PutText(d, 8, 10, id.productNumber);
      PutText(d, 18, 10, id.hdaNumber);
      PutText(d, 28, 10, id.scsiFirmware);
      PutText(d, 38, 10, id.esdiFirmware);
      PutText(d, 48, 8, id.jumpers);
      return 56;
    default:
      ThrowInvalidCdbField(2);
  }
}

}  // namespace

void Inquiry(Target& t, Request& rq) {
  const uint8_t b1 = rq.cdb[1] & 0x1F;  // bits 7 to 5 carry the LUN of SCSI-1 initiators
  if (b1 & 0x1E) ThrowInvalidCdbField(1);
  const bool evpd = b1 & 0x01;
  const uint8_t page = rq.cdb[2];
  std::array<uint8_t, 64> d{};
  size_t length = 36;
  if (!evpd) {
    if (page != 0) ThrowInvalidCdbField(2);
    StandardInquiry(t, rq, std::span(d).first<36>());
  } else {
    if (rq.lun != 0) ThrowSense(key::kIllegalRequest, 0x25);
    length = VitalProductPage(t, page, d);
  }
  SendData(rq, std::span(d).first(length), rq.cdb[4]);
}

namespace {

// The last block, or with PMI the last block before the next cylinder boundary
// after lba, where a seek would interrupt a transfer. Without PMI the address
// must be 0.
uint64_t LastBlockAnswered(const Target& t, bool pmi, uint64_t lba) {
  const uint64_t last = t.Blocks() - 1;
  if (!pmi && lba != 0) ThrowInvalidCdbField(2);
  if (!pmi) return last;
  if (lba > last) ThrowBlockOutOfRange(lba);
  return std::min(t.geometry.LastBlockOfCylinder(lba), last);
}

}  // namespace

// The last block (as LastBlockAnswered) and the block length.
void ReadCapacity(Target& t, Request& rq) {
  if (rq.cdb[1] & 0x01) ThrowInvalidCdbField(1, 0);
  const uint64_t last = LastBlockAnswered(t, rq.cdb[8] & 0x01, GetBE(rq.cdb, 2, 4));
  std::array<uint8_t, protocol::kReadCapacity10Length> d{};
  protocol::EncodeReadCapacity10({.lastBlock = last, .blockLength = t.BlockLength()}, d);
  SendData(rq, d, d.size());
}

// READ CAPACITY(16): the whole last block, and the physical blocks the logical
// ones lie on. PMI (byte 14) as for the 10-byte form; the allocation length in
// bytes 10 to 13.
void ServiceActionIn16(Target& t, Request& rq) {
  if ((rq.cdb[1] & 0x1F) != protocol::kReadCapacity16Action) ThrowInvalidCdbField(1, 4);
  const uint64_t last = LastBlockAnswered(t, rq.cdb[14] & 0x01, GetBE(rq.cdb, 2, 8));
  std::array<uint8_t, protocol::kReadCapacity16Length> d{};
  protocol::EncodeReadCapacity16({.lastBlock = last,
                                  .blockLength = t.BlockLength(),
                                  .physicalExponent = t.config.physicalBlockExponent,
                                  .lowestAligned = t.config.lowestAlignedBlock},
                                 d);
  SendData(rq, d, GetBE(rq.cdb, 10, 4));
}

}  // namespace simdrive
