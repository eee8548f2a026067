// What the drive says about itself: inquiry data and capacity.
#include <algorithm>

#include "bytes.h"
#include "commands.h"
#include "protocol/read_capacity.h"
#include "protocol/scsi_codes.h"

namespace simdrive {

namespace {

constexpr uint8_t kNoUnit = 0x7F;  // peripheral qualifier 3, device type 1Fh

void StandardInquiry(const Target& t, const Request& rq, std::span<uint8_t, 36> d) {
  // As CHANGE DEFINITION set it; a modern drive follows SPC-4 (version 6).
  const uint8_t version = t.Definition == 1 ? 0x01 : t.Model->Modern ? 0x06 : 0x02;
  d[0] = rq.Lun == 0 ? 0x00 : kNoUnit;  // direct-access device
  d[1] = 0x00;                          // fixed medium
  d[2] = version;                       // ANSI version
  d[3] = std::min<uint8_t>(version, 2);  // response data format
  d[4] = 36 - 5;
  d[7] = t.Model->InquiryFlags;
  PutText(d, 8, 8, t.Config.Vendor);
  PutText(d, 16, 16, t.Config.Product);
  PutText(d, 32, 4, t.Nvram.Identity.FirmwareRevision);
}

namespace vpd = protocol::vpd;

// The maker's company id in the NAA designator: a made-up one, with the locally
// administered bit of its first byte set so that it can be no assigned OUI.
constexpr uint64_t kCompanyId = 0x0A5A51;

// Page 83h: the logical unit's NAA 5 name (company id and 36 bits of the serial
// number's hash) and a T10 vendor id (vendor, product, serial number).
size_t DeviceIdentification(const Target& t, std::span<uint8_t> d) {
  const std::string& serial = t.Nvram.Identity.Serial;
  uint64_t hash = 0xCBF29CE484222325;  // FNV-1a
  for (const char c : serial) hash = (hash ^ static_cast<uint8_t>(c)) * 0x100000001B3;
  size_t at = 4;
  d[at] = 0x01;      // binary
  d[at + 1] = 0x03;  // logical unit, NAA
  d[at + 3] = 8;
  PutBe(d, at + 4, 8, uint64_t{5} << 60 | kCompanyId << 36 | (hash & 0xFFFFFFFFF));
  at += 12;
  d[at] = 0x02;      // ASCII
  d[at + 1] = 0x01;  // logical unit, T10 vendor id
  d[at + 3] = 8 + 16 + 10;
  PutText(d, at + 4, 8, t.Config.Vendor);
  PutText(d, at + 12, 16, t.Config.Product);
  PutText(d, at + 28, 10, serial);
  at += 4 + d[at + 3];
  PutBe(d, 2, 2, at - 4);
  return at;
}

// Page B0h: what one command may move. A 10-byte CDB carries up to FFFFh blocks,
// and the drive neither unmaps nor compares; it moves data best a megabyte at a
// time, in whole physical blocks.
size_t BlockLimits(const Target& t, std::span<uint8_t> d) {
  constexpr uint32_t kLargestCount = 0xFFFF, kOptimalBytes = 1024 * 1024;
  d[3] = 0x3C;
  PutBe(d, 6, 2, uint64_t{1} << PhysicalBlockExponent(*t.Model, t.BlockLength()));
  PutBe(d, 8, 4, kLargestCount);
  PutBe(d, 12, 4, kOptimalBytes / t.BlockLength());
  PutBe(d, 36, 8, kLargestCount);  // WRITE SAME
  return 64;
}

// Page B1h: the medium's rotation rate and the nominal 3.5-inch form factor.
size_t BlockDeviceCharacteristics(const Target& t, std::span<uint8_t> d) {
  d[3] = 0x3C;
  PutBe(d, 4, 2, t.Geometry.Layout().Rpm);
  d[7] = 0x02;
  return 64;
}

size_t UnitSerialNumber(const Target& t, std::span<uint8_t> d) {
  d[3] = 10;
  PutText(d, 4, 10, t.Nvram.Identity.Serial);
  return 14;
}

// The maker's manufacturing page of the older generations.
size_t ManufacturingInformation(const Target& t, std::span<uint8_t> d) {
  const Identity& id = t.Nvram.Identity;
  d[3] = 56 - 4;
  PutText(d, 8, 10, id.ProductNumber);
  PutText(d, 18, 10, id.HdaNumber);
  PutText(d, 28, 10, id.ScsiFirmware);
  PutText(d, 38, 10, id.EsdiFirmware);
  PutText(d, 48, 8, id.Jumpers);
  return 56;
}

size_t SupportedPages(const Target& t, std::span<uint8_t> d);

// The vital product data pages, in code order, and which generation has each.
struct VpdPage {
  uint8_t Code;
  bool Older;
  bool Modern;
  size_t (*Build)(const Target&, std::span<uint8_t>);  // writes from byte 2 on, returns the length
};

constexpr VpdPage kVpdPages[] = {
    {vpd::kSupportedPages, true, true, SupportedPages},
    {vpd::kSerialNumber, true, true, UnitSerialNumber},
    {vpd::kDeviceIdentification, false, true, DeviceIdentification},
    {vpd::kBlockLimits, false, true, BlockLimits},
    {vpd::kBlockDeviceCharacteristics, false, true, BlockDeviceCharacteristics},
    {vpd::kManufacturing, true, false, ManufacturingInformation},
};

bool Has(const Target& t, const VpdPage& page) { return t.Model->Modern ? page.Modern : page.Older; }

size_t SupportedPages(const Target& t, std::span<uint8_t> d) {
  size_t at = 4;
  for (const VpdPage& page : kVpdPages) {
    if (Has(t, page)) d[at++] = page.Code;
  }
  d[3] = static_cast<uint8_t>(at - 4);
  return at;
}

size_t VitalProductPage(const Target& t, uint8_t code, std::span<uint8_t> d) {
  for (const VpdPage& page : kVpdPages) {
    if (page.Code == code && Has(t, page)) {
      d[1] = code;
      return page.Build(t, d);
    }
  }
  ThrowInvalidCdbField(2);
}

}  // namespace

void Inquiry(Target& t, Request& rq) {
  const uint8_t b1 = rq.Cdb[1] & 0x1F;  // bits 7 to 5 carry the LUN of SCSI-1 initiators
  if (b1 & 0x1E) ThrowInvalidCdbField(1);
  const bool evpd = b1 & 0x01;
  const uint8_t page = rq.Cdb[2];
  std::array<uint8_t, 64> d{};
  size_t length = 36;
  if (!evpd) {
    if (page != 0) ThrowInvalidCdbField(2);
    StandardInquiry(t, rq, std::span(d).first<36>());
  } else {
    if (rq.Lun != 0) ThrowSense(key::kIllegalRequest, 0x25);
    length = VitalProductPage(t, page, d);
  }
  SendData(rq, std::span(d).first(length), rq.Cdb[4]);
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
  return std::min(t.Geometry.LastBlockOfCylinder(lba), last);
}

}  // namespace

// The last block (as LastBlockAnswered) and the block length.
void ReadCapacity(Target& t, Request& rq) {
  if (rq.Cdb[1] & 0x01) ThrowInvalidCdbField(1, 0);
  const uint64_t last = LastBlockAnswered(t, rq.Cdb[8] & 0x01, GetBe32(rq.Cdb, 2));
  std::array<uint8_t, protocol::kReadCapacity10Length> d{};
  protocol::EncodeReadCapacity10({.LastBlock = last, .BlockLength = t.BlockLength()}, d);
  SendData(rq, d, d.size());
}

// READ CAPACITY(16): the whole last block, and the physical blocks the logical
// ones lie on: 2^exponent logical blocks to one, as the model records them (the
// family's drives one block per sector; the modern model's 512e drive eight), the
// first beginning at block 0. PMI (byte 14) as for the 10-byte form; the
// allocation length in bytes 10 to 13.
void ServiceActionIn16(Target& t, Request& rq) {
  if ((rq.Cdb[1] & 0x1F) != protocol::kReadCapacity16Action) ThrowInvalidCdbField(1, 4);
  const uint64_t last = LastBlockAnswered(t, rq.Cdb[14] & 0x01, GetBe64(rq.Cdb, 2));
  std::array<uint8_t, protocol::kReadCapacity16Length> d{};
  protocol::EncodeReadCapacity16({.LastBlock = last,
                                  .BlockLength = t.BlockLength(),
                                  .PhysicalExponent = PhysicalBlockExponent(*t.Model, t.BlockLength()),
                                  .LowestAligned = 0},
                                 d);
  SendData(rq, d, GetBe32(rq.Cdb, 10));
}

}  // namespace simdrive
