// MODE SENSE and MODE SELECT: the mode parameter header, the block descriptor and
// the pages of the page table.
#include <algorithm>

#include "bytes.h"
#include "commands.h"
#include "protocol/scsi_codes.h"

namespace simdrive {

namespace {

using protocol::mode_page::kAllPages;
constexpr size_t kBlockDescriptor = 8;

struct SenseRequest {
  bool tenByte;
  bool noDescriptor;
  PageControl control;
  uint8_t page;
  uint64_t allocation;
};

// Density 0 (the drive's only format), blocks (24 bits; more show as the maximum)
// and block length: now, as saved, as made; both fields may be changed.
void PutBlockDescriptor(const Target& t, PageControl control, std::span<uint8_t> d) {
  BlockFormat f = t.format;
  if (control == PageControl::Saved) f = StoredFormat(t);
  if (control == PageControl::Default) f = {t.config.blocks, t.config.blockLength, t.config.blockLength, 0};
  const bool mask = control == PageControl::Changeable;
  PutBe24(d, 1, mask ? 0xFFFFFF : std::min<uint64_t>(f.blocks, 0xFFFFFF));
  PutBe24(d, 5, mask ? 0xFFFFFF : f.blockLength);
}

// Appends one page unless the 6-byte form could not report the total any more:
// its mode data length is one byte, so at most 256 bytes of mode data exist and a
// page that would not fit (the zone table, as a rule) is left to MODE SENSE(10).
void AppendPage(std::vector<uint8_t>& out, std::span<const uint8_t> page, bool tenByte) {
  if (!tenByte && out.size() + page.size() > 256) return;
  out.insert(out.end(), page.begin(), page.end());
}

void ModeSense(Target& t, Request& rq, const SenseRequest& a) {
  ShowFormatInPages(t);
  const ModePages& pages = t.modePages;
  if (a.page != kAllPages && a.page != 0) {
    if (!pages.Has(a.page)) ThrowInvalidCdbField(2, 5);
    if (a.control == PageControl::Saved && !pages.Savable(a.page)) ThrowSense(key::kIllegalRequest, 0x39);
  }
  const size_t header = a.tenByte ? 8 : 4;
  const size_t descriptor = a.noDescriptor ? 0 : kBlockDescriptor;
  std::vector<uint8_t>& out = t.scratch;  // capacity set at power on: no allocation here
  out.assign(header + descriptor, 0);
  if (descriptor > 0) PutBlockDescriptor(t, a.control, std::span(out).subspan(header, descriptor));
  if (a.page == kAllPages) {
    for (uint8_t code : pages.Codes()) {
      if (a.control == PageControl::Saved && !pages.Savable(code)) continue;
      AppendPage(out, pages.Page(code, a.control), a.tenByte);
    }
  } else if (a.page != 0) {  // page 0: header and block descriptor only
    AppendPage(out, pages.Page(a.page, a.control), a.tenByte);
  }
  const uint8_t deviceSpecific = t.model->scsi2 ? 0x10 : 0x00;  // DPO and FUA understood
  if (a.tenByte) {
    PutBe16(out, 0, out.size() - 2);
    out[3] = deviceSpecific;
    PutBe16(out, 6, descriptor);
  } else {
    out[0] = static_cast<uint8_t>(out.size() - 1);
    out[2] = deviceSpecific;
    out[3] = static_cast<uint8_t>(descriptor);
  }
  SendData(rq, out, a.allocation);
  out.resize(kScratchBytes);
}

SenseRequest SenseArguments(const Request& rq, bool tenByte) {
  const uint8_t b1 = rq.cdb[1] & 0x1F;
  if (b1 & ~0x08) ThrowInvalidCdbField(1);
  return {tenByte, (b1 & 0x08) != 0, static_cast<PageControl>(rq.cdb[2] >> 6), static_cast<uint8_t>(rq.cdb[2] & 0x3F),
          tenByte ? uint64_t{GetBe16(rq.cdb, 7)} : rq.cdb[4]};
}

[[noreturn]] void ThrowListLengthError() { ThrowSense(key::kIllegalRequest, 0x1A); }

// Pages whose values the drive acts on beyond keeping them.
struct PageAction {
  uint8_t code;
  // Checks what the page asks for (ILLEGAL REQUEST 26h at listOffset + the byte at fault).
  void (*check)(const Target&, std::span<const uint8_t> page, int listOffset);
  // Takes it: into the next format, or the drive's identity. May alter the page
  // before it becomes the current values.
  void (*take)(Target&, std::span<uint8_t> page, BlockFormat& next);
};

constexpr size_t kSectorSizeByte = 12;   // page 03h, 2 bytes
constexpr size_t kSerialNumberByte = 12;  // page 25h, 10 characters
constexpr size_t kSerialLength = 10;

void CheckSectorSize(const Target& t, std::span<const uint8_t> page, int listOffset) {
  const uint64_t size = GetBe16(page, kSectorSizeByte);
  if (size != t.format.sectorBytes && !SectorSizeUsable(t, size)) ThrowInvalidParameter(listOffset + static_cast<int>(kSectorSizeByte));
}

// The medium keeps its sector size until it is formatted with the new one.
void TakeSectorSize(Target& t, std::span<uint8_t> page, BlockFormat& next) {
  const uint16_t size = GetBe16(page, kSectorSizeByte);
  next.nextSectorBytes = size == t.format.sectorBytes ? 0 : size;
  PutBe16(page, kSectorSizeByte, t.format.sectorBytes);
}

void CheckSerialNumber(const Target&, std::span<const uint8_t> page, int listOffset) {
  for (size_t i = 0; i < kSerialLength; ++i) {
    const uint8_t c = page[kSerialNumberByte + i];
    if (c < 0x20 || c > 0x7E) ThrowInvalidParameter(listOffset + static_cast<int>(kSerialNumberByte + i));
  }
}

// The serial number is written into the drive's memory whether or not the page is
// saved: the page only shows what the drive keeps.
void TakeSerialNumber(Target& t, std::span<uint8_t> page, BlockFormat&) {
  const auto text = page.subspan(kSerialNumberByte, kSerialLength);
  t.nvram.identity.serial.assign(text.begin(), text.end());
}

constexpr PageAction kPageActions[] = {
    {protocol::mode_page::kFormatDevice, CheckSectorSize, TakeSectorSize},
    {protocol::mode_page::kSerialNumber, CheckSerialNumber, TakeSerialNumber},
};

const PageAction* ActionFor(uint8_t code) {
  for (const PageAction& a : kPageActions) {
    if (a.code == code) return &a;
  }
  return nullptr;
}

}  // namespace

void ModeSense6(Target& t, Request& rq) { ModeSense(t, rq, SenseArguments(rq, false)); }

void ModeSense10(Target& t, Request& rq) { ModeSense(t, rq, SenseArguments(rq, true)); }

// The whole parameter list is checked before anything changes: a list with one
// bad field leaves every page, the format and the identity as they were.
void ModeSelect6(Target& t, Request& rq) {
  const uint8_t b1 = rq.cdb[1] & 0x1F;
  if (b1 & 0x0E) ThrowInvalidCdbField(1);
  const bool save = b1 & 0x01;
  const uint8_t length = rq.cdb[4];
  if (length == 0) return;
  const auto list = ReceiveData(rq, length);
  ShowFormatInPages(t);
  if (length < 4) ThrowListLengthError();
  if (list[0] != 0) ThrowInvalidParameter(0);  // mode data length is reserved here
  if (list[1] != 0) ThrowInvalidParameter(1);  // medium type
  const uint8_t descriptor = list[3];
  if (descriptor != 0 && descriptor != kBlockDescriptor) ThrowInvalidParameter(3);
  if (4u + descriptor > length) ThrowListLengthError();
  BlockFormat next = descriptor > 0 ? RequestedFormat(t, list.subspan(4, kBlockDescriptor), 4) : t.format;

  ModePages& pages = t.modePages;
  for (size_t pos = 4u + descriptor; pos < length;) {
    if (pos + 2 > length || pos + 2 + list[pos + 1] > length) ThrowListLengthError();
    const uint8_t code = list[pos] & 0x3F;
    const auto page = list.subspan(pos, 2u + list[pos + 1]);
    if (!pages.Has(code)) ThrowInvalidParameter(static_cast<int>(pos));
    if (const int bad = pages.Check(code, page); bad >= 0) ThrowInvalidParameter(static_cast<int>(pos) + bad);
    if (save && !pages.Savable(code)) ThrowInvalidCdbField(1, 0);
    if (const PageAction* action = ActionFor(code)) action->check(t, page, static_cast<int>(pos));
    pos += page.size();
  }

  const auto hdaBefore = t.nvram.hdaMemory;
  const std::string serialBefore = t.nvram.identity.serial;
  for (size_t pos = 4u + descriptor; pos < length; pos += 2u + list[pos + 1]) {
    const uint8_t code = list[pos] & 0x3F;
    // The initiator's buffer is only read: a page the drive adjusts is a copy.
    std::vector<uint8_t> page(list.begin() + static_cast<ptrdiff_t>(pos),
                              list.begin() + static_cast<ptrdiff_t>(pos + 2u + list[pos + 1]));
    if (const PageAction* action = ActionFor(code)) action->take(t, page, next);
    pages.SetCurrent(code, page);
    if (save) pages.SaveCurrent(code);
  }
  const bool newSerial = t.nvram.identity.serial != serialBefore;
  if (newSerial) pages.Reload(protocol::mode_page::kSerialNumber, t.Pages());
  ApplyFormat(t, next);
  if (save) StoreFormat(t, next);
  // Only a change of what the drive keeps is written to nvram.
  if (newSerial || t.nvram.hdaMemory != hdaBefore || pages.SavedForNvram() != t.nvram.savedPages) PersistNvram(t);
}

}  // namespace simdrive
