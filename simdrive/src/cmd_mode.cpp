// MODE SENSE and MODE SELECT: the mode parameter header, the block descriptor and
// the pages of the page table.
#include <algorithm>

#include "bytes.h"
#include "commands.h"
#include "protocol/scsi_codes.h"

namespace simdrive {

namespace {

using protocol::mode_page::kAllPages;
using protocol::mode_page::kAllSubpages;
constexpr size_t kBlockDescriptor = 8;

struct SenseRequest {
  bool TenByte;
  bool NoDescriptor;
  PageControl Control;
  uint8_t Page;
  uint8_t Subpage;
  uint64_t Allocation;
};

// The pages a MODE SENSE asks for. The family's own drives know no subpages and
// leave CDB byte 3 unread. The modern model answers all pages with their subpages
// whether or not subpage FFh is asked for, as hosts that ask for all pages the
// older way expect to see everything the drive has (tgt answers so too); a page
// with subpage FFh is the page and all its subpages.
struct Selection {
  bool None = false;     // header and block descriptor only
  int Page = -1;         // -1: every page
  int Subpage = -1;      // -1: every subpage
  bool Takes(uint16_t key) const {
    return !None && (Page < 0 || key >> 8 == Page) && (Subpage < 0 || (key & 0xFF) == Subpage);
  }
};

Selection PagesAskedFor(const Target& t, const SenseRequest& a) {
  const ModePages& pages = t.ModePages;
  const uint8_t subpage = t.Model->Modern ? a.Subpage : 0;
  if (a.Page == 0 && subpage == 0) return {.None = true};
  if (a.Page == kAllPages) {
    if (subpage != 0 && subpage != kAllSubpages) ThrowInvalidCdbField(3);
    return {};
  }
  const Selection s{.Page = a.Page, .Subpage = subpage == kAllSubpages ? -1 : subpage};
  bool any = false, savable = true;
  for (uint16_t key : pages.Keys()) {
    if (!s.Takes(key)) continue;
    any = true;
    savable = savable && pages.Savable(static_cast<uint8_t>(key >> 8), static_cast<uint8_t>(key));
  }
  if (!any) ThrowInvalidCdbField(subpage != 0 && pages.Has(a.Page) ? 3 : 2, subpage != 0 && pages.Has(a.Page) ? -1 : 5);
  // Saved values of a page the drive does not keep are no values at all.
  if (a.Control == PageControl::Saved && !savable) ThrowSense(key::kIllegalRequest, 0x39);
  return s;
}

// Density 0 (the drive's only format), blocks (24 bits; more show as the maximum)
// and block length: now, as saved, as made; both fields may be changed.
void PutBlockDescriptor(const Target& t, PageControl control, std::span<uint8_t> d) {
  BlockFormat f = t.Format;
  if (control == PageControl::Saved) f = StoredFormat(t);
  if (control == PageControl::Default) f = {t.Config.Blocks, t.Config.BlockLength, t.Config.BlockLength, 0};
  const bool mask = control == PageControl::Changeable;
  PutBe24(d, 1, mask ? 0xFFFFFF : std::min<uint64_t>(f.Blocks, 0xFFFFFF));
  PutBe24(d, 5, mask ? 0xFFFFFF : f.BlockLength);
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
  const ModePages& pages = t.ModePages;
  const Selection selection = PagesAskedFor(t, a);
  const size_t header = a.TenByte ? 8 : 4;
  const size_t descriptor = a.NoDescriptor ? 0 : kBlockDescriptor;
  std::vector<uint8_t>& out = t.Scratch;  // capacity set at power on: no allocation here
  out.assign(header + descriptor, 0);
  if (descriptor > 0) PutBlockDescriptor(t, a.Control, std::span(out).subspan(header, descriptor));
  for (uint16_t key : pages.Keys()) {
    if (!selection.Takes(key)) continue;
    const auto code = static_cast<uint8_t>(key >> 8), subpage = static_cast<uint8_t>(key);
    if (a.Control == PageControl::Saved && !pages.Savable(code, subpage)) continue;
    AppendPage(out, pages.Page(code, a.Control, subpage), a.TenByte);
  }
  const uint8_t deviceSpecific = t.Model->Scsi2 ? 0x10 : 0x00;  // DPO and FUA understood
  if (a.TenByte) {
    PutBe16(out, 0, out.size() - 2);
    out[3] = deviceSpecific;
    PutBe16(out, 6, descriptor);
  } else {
    out[0] = static_cast<uint8_t>(out.size() - 1);
    out[2] = deviceSpecific;
    out[3] = static_cast<uint8_t>(descriptor);
  }
  SendData(rq, out, a.Allocation);
  out.resize(kScratchBytes);
}

SenseRequest SenseArguments(const Request& rq, bool tenByte) {
  const uint8_t b1 = rq.Cdb[1] & 0x1F;
  if (b1 & ~0x08) ThrowInvalidCdbField(1);
  return {tenByte, (b1 & 0x08) != 0, static_cast<PageControl>(rq.Cdb[2] >> 6), static_cast<uint8_t>(rq.Cdb[2] & 0x3F),
          rq.Cdb[3], tenByte ? GetBe(rq.Cdb, 7, 2) : rq.Cdb[4]};
}

[[noreturn]] void ThrowListLengthError() { ThrowSense(key::kIllegalRequest, 0x1A); }

// Pages whose values the drive acts on beyond keeping them.
struct PageAction {
  uint8_t Code;
  // Checks what the page asks for (ILLEGAL REQUEST 26h at listOffset + the byte at fault).
  void (*Check)(const Target&, std::span<const uint8_t> page, int listOffset);
  // Takes it: into the next format, or the drive's identity. May alter the page
  // before it becomes the current values.
  void (*Take)(Target&, std::span<uint8_t> page, BlockFormat& next);
};

constexpr size_t kSectorSizeByte = 12;   // page 03h, 2 bytes
constexpr size_t kSerialNumberByte = 12;  // page 25h, 10 characters
constexpr size_t kSerialLength = 10;

void CheckSectorSize(const Target& t, std::span<const uint8_t> page, int listOffset) {
  const uint64_t size = GetBe16(page, kSectorSizeByte);
  if (size != t.Format.SectorBytes && !SectorSizeUsable(t, size)) ThrowInvalidParameter(listOffset + static_cast<int>(kSectorSizeByte));
}

// The medium keeps its sector size until it is formatted with the new one.
void TakeSectorSize(Target& t, std::span<uint8_t> page, BlockFormat& next) {
  const uint16_t size = GetBe16(page, kSectorSizeByte);
  next.NextSectorBytes = size == t.Format.SectorBytes ? 0 : size;
  PutBe16(page, kSectorSizeByte, t.Format.SectorBytes);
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
  t.Nvram.Identity.Serial.assign(text.begin(), text.end());
}

constexpr PageAction kPageActions[] = {
    {protocol::mode_page::kFormatDevice, CheckSectorSize, TakeSectorSize},
    {protocol::mode_page::kSerialNumber, CheckSerialNumber, TakeSerialNumber},
};

const PageAction* ActionFor(uint8_t code) {
  for (const PageAction& a : kPageActions) {
    if (a.Code == code) return &a;
  }
  return nullptr;
}

// One page of a MODE SELECT parameter list. A page with the SPF bit (40h) set is
// a subpage: code, subpage and a 2-byte length; the others have a 1-byte length.
struct ListedPage {
  size_t Offset;
  size_t Size;  // header included
  uint8_t Code;
  uint8_t Subpage;
};

// The pages from `first` to the end of the list; a page that runs past the end
// is a list cut short. The family's own drives know no subpages and read the
// code from bits 5-0 alone.
std::vector<ListedPage> WalkPageList(std::span<const uint8_t> list, size_t first, bool subpages) {
  constexpr uint8_t kSubpageFormat = 0x40;
  std::vector<ListedPage> pages;
  for (size_t pos = first; pos < list.size();) {
    const bool spf = subpages && (list[pos] & kSubpageFormat) != 0;
    const size_t header = spf ? 4 : 2;
    if (pos + header > list.size()) ThrowListLengthError();
    const size_t size = header + (spf ? GetBe(list, pos + 2, 2) : list[pos + 1]);
    if (pos + size > list.size()) ThrowListLengthError();
    pages.push_back({pos, size, static_cast<uint8_t>(list[pos] & 0x3F), spf ? list[pos + 1] : uint8_t{0}});
    pos += size;
  }
  return pages;
}

}  // namespace

void ModeSense6(Target& t, Request& rq) { ModeSense(t, rq, SenseArguments(rq, false)); }

void ModeSense10(Target& t, Request& rq) { ModeSense(t, rq, SenseArguments(rq, true)); }

// The whole parameter list is checked before anything changes: a list with one
// bad field leaves every page, the format and the identity as they were.
void ModeSelect6(Target& t, Request& rq) {
  const uint8_t b1 = rq.Cdb[1] & 0x1F;
  if (b1 & 0x0E) ThrowInvalidCdbField(1);
  const bool save = b1 & 0x01;
  const uint8_t length = rq.Cdb[4];
  if (length == 0) return;
  const auto list = ReceiveData(rq, length);
  ShowFormatInPages(t);
  if (length < 4) ThrowListLengthError();
  if (list[0] != 0) ThrowInvalidParameter(0);  // mode data length is reserved here
  if (list[1] != 0) ThrowInvalidParameter(1);  // medium type
  const uint8_t descriptor = list[3];
  if (descriptor != 0 && descriptor != kBlockDescriptor) ThrowInvalidParameter(3);
  if (4u + descriptor > length) ThrowListLengthError();
  BlockFormat next = descriptor > 0 ? RequestedFormat(t, list.subspan(4, kBlockDescriptor), 4) : t.Format;

  ModePages& pages = t.ModePages;
  const std::vector<ListedPage> listed = WalkPageList(list, 4u + descriptor, t.Model->Modern);
  for (const ListedPage& p : listed) {
    const auto page = list.subspan(p.Offset, p.Size);
    const int pos = static_cast<int>(p.Offset);
    if (!pages.Has(p.Code, p.Subpage)) ThrowInvalidParameter(pos);
    if (const int bad = pages.Check(p.Code, p.Subpage, page); bad >= 0) ThrowInvalidParameter(pos + bad);
    if (save && !pages.Savable(p.Code, p.Subpage)) ThrowInvalidCdbField(1, 0);
    if (const PageAction* action = ActionFor(p.Code); action != nullptr && p.Subpage == 0) action->Check(t, page, pos);
  }

  const auto hdaBefore = t.Nvram.HdaMemory;
  const std::string serialBefore = t.Nvram.Identity.Serial;
  for (const ListedPage& p : listed) {
    // The initiator's buffer is only read: a page the drive adjusts is a copy.
    const auto from = list.subspan(p.Offset, p.Size);
    std::vector<uint8_t> page(from.begin(), from.end());
    if (const PageAction* action = ActionFor(p.Code); action != nullptr && p.Subpage == 0) action->Take(t, page, next);
    pages.SetCurrent(p.Code, p.Subpage, page);
    if (save) pages.SaveCurrent(p.Code, p.Subpage);
  }
  const bool newSerial = t.Nvram.Identity.Serial != serialBefore;
  if (newSerial) pages.Reload(protocol::mode_page::kSerialNumber, t.Pages());
  ApplyFormat(t, next);
  if (save) StoreFormat(t, next);
  // Only a change of what the drive keeps is written to nvram.
  if (newSerial || t.Nvram.HdaMemory != hdaBefore || pages.SavedForNvram() != t.Nvram.SavedPages) PersistNvram(t);
}

}  // namespace simdrive
