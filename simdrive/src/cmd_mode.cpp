// MODE SENSE and MODE SELECT: the mode parameter header, the block descriptor and
// the pages of the page table.
#include <algorithm>

#include "bytes.h"
#include "commands.h"

namespace simdrive {

namespace {

constexpr uint8_t kAllPages = 0x3F;
constexpr size_t kBlockDescriptor = 8;

struct SenseRequest {
  bool tenByte;
  bool noDescriptor;
  PageControl control;
  uint8_t page;
  uint64_t allocation;
};

// Density 0 (the drive's only format), blocks (24 bits; more show as the maximum)
// and block length. None of it is changeable yet: capacity and block size changes
// come with formatting.
void PutBlockDescriptor(const Target& t, PageControl control, std::span<uint8_t> d) {
  if (control == PageControl::Changeable) return;
  PutBE(d, 1, 3, std::min<uint64_t>(t.Blocks(), 0xFFFFFF));
  PutBE(d, 5, 3, t.BlockLength());
}

// Appends one page unless the 6-byte form could not report the total any more:
// its mode data length is one byte, so at most 256 bytes of mode data exist and a
// page that would not fit (the zone table, as a rule) is left to MODE SENSE(10).
void AppendPage(std::vector<uint8_t>& out, std::span<const uint8_t> page, bool tenByte) {
  if (!tenByte && out.size() + page.size() > 256) return;
  out.insert(out.end(), page.begin(), page.end());
}

void ModeSense(Target& t, Request& rq, const SenseRequest& a) {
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
    PutBE(out, 0, 2, out.size() - 2);
    out[3] = deviceSpecific;
    PutBE(out, 6, 2, descriptor);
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
          tenByte ? GetBE(rq.cdb, 7, 2) : rq.cdb[4]};
}

// The block descriptor of a MODE SELECT may only restate the drive's format.
void CheckBlockDescriptor(const Target& t, std::span<const uint8_t> list) {
  if (list[4] != 0) ThrowInvalidParameter(4);
  const uint64_t blocks = GetBE(list, 5, 3);
  if (blocks != 0 && blocks != std::min<uint64_t>(t.Blocks(), 0xFFFFFF)) ThrowInvalidParameter(5);
  if (GetBE(list, 9, 3) != t.BlockLength()) ThrowInvalidParameter(9);
}

[[noreturn]] void ThrowListLengthError() { ThrowSense(key::kIllegalRequest, 0x1A); }

}  // namespace

void ModeSense6(Target& t, Request& rq) { ModeSense(t, rq, SenseArguments(rq, false)); }

void ModeSense10(Target& t, Request& rq) { ModeSense(t, rq, SenseArguments(rq, true)); }

// The whole parameter list is checked before anything changes: a list with one
// bad field leaves every page as it was.
void ModeSelect6(Target& t, Request& rq) {
  const uint8_t b1 = rq.cdb[1] & 0x1F;
  if (b1 & 0x0E) ThrowInvalidCdbField(1);
  const bool save = b1 & 0x01;
  const uint8_t length = rq.cdb[4];
  if (length == 0) return;
  const auto list = ReceiveData(rq, length);
  if (length < 4) ThrowListLengthError();
  if (list[0] != 0) ThrowInvalidParameter(0);  // mode data length is reserved here
  if (list[1] != 0) ThrowInvalidParameter(1);  // medium type
  const uint8_t descriptor = list[3];
  if (descriptor != 0 && descriptor != kBlockDescriptor) ThrowInvalidParameter(3);
  if (4u + descriptor > length) ThrowListLengthError();
  if (descriptor > 0) CheckBlockDescriptor(t, list);

  ModePages& pages = t.modePages;
  for (size_t pos = 4u + descriptor; pos < length;) {
    if (pos + 2 > length || pos + 2 + list[pos + 1] > length) ThrowListLengthError();
    const uint8_t code = list[pos] & 0x3F;
    const auto page = list.subspan(pos, 2u + list[pos + 1]);
    if (!pages.Has(code)) ThrowInvalidParameter(static_cast<int>(pos));
    if (const int bad = pages.Check(code, page); bad >= 0) ThrowInvalidParameter(static_cast<int>(pos) + bad);
    if (save && !pages.Savable(code)) ThrowInvalidCdbField(1, 0);
    pos += page.size();
  }
  for (size_t pos = 4u + descriptor; pos < length; pos += 2u + list[pos + 1]) {
    const uint8_t code = list[pos] & 0x3F;
    pages.SetCurrent(code, list.subspan(pos, 2u + list[pos + 1]));
    if (save) pages.SaveCurrent(code);
  }
  // Only a change of the saved values is written to nvram.
  if (save && pages.SavedForNvram() != t.nvram.savedPages) PersistNvram(t);
}

}  // namespace simdrive
