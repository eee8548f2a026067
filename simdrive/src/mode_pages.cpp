#include "mode_pages.h"

#include <algorithm>

#include "bytes.h"

namespace simdrive {

namespace {

// The older classes (A to C) are CCS drives with the shorter SCSI-1 forms of some
// pages; the newer ones and the modern model carry the full SCSI-2 pages (Long),
// which the modern model extends (Modern). Older: both of the family's own
// generations, the modern model not. DSense: the later, longer form of the control
// page with its D_SENSE bit, which the modern model has and a drive of the family
// set to answer in descriptor-format sense has too.
enum class Form : uint8_t { Both, Short, Long, Older, Modern, DSense };

// Where a field's default value comes from.
enum class Value : uint8_t {
  Const,               // the row's value
  Cylinders,           // physical cylinders
  Heads,
  SpareSectors,        // spare sectors per track ("alternate sectors per zone", a zone being a track)
  AltTracksPerVolume,  // the class's reserved cylinders counted in tracks, less what the class adds itself
  SectorsPerTrack,     // sectors per track of the outermost zone, counted the class's way
  BlockLength,
  TrackSkew,
  CylinderSkew,
  Rpm,
  Jumper,              // the jumper whose index is the row's value, as one bit
  SerialChar,          // the character of the serial number whose index is the row's value
  DescriptorSense,     // 1 when the drive is set to answer in descriptor-format sense
};

struct PageField {
  uint8_t Offset;
  uint8_t Width;
  simdrive::Value Source;
  uint32_t Value;
  uint32_t Changeable;  // the MODE SELECT mask of the field
  uint8_t Shift;        // for bit fields: the bit the value goes to
  simdrive::Form Form;
};

using F = Form;
using V = Value;

constexpr PageField kErrorRecovery[] = {
    {2, 1, V::Const, 0xC0, 0xFF, 0, F::Both},    // AWRE ARRE TB RC EER PER DTE DCR
    {3, 1, V::Const, 8, 0xFF, 0, F::Both},       // read retry count
    {4, 1, V::Const, 11, 0, 0, F::Short},        // correction span of the older ECC
    {4, 1, V::Const, 22, 0, 0, F::Long},
    {5, 1, V::Const, 0, 0, 0, F::Both},          // head offset
    {6, 1, V::Const, 0, 0, 0, F::Both},          // data strobe offset
    {7, 1, V::Const, 0, 0xFF, 0, F::Short},      // recovery time limit
    {8, 1, V::Const, 8, 0xFF, 0, F::Long},       // write retry count
    {10, 2, V::Const, 0xFFFF, 0xFFFF, 0, F::Long},  // recovery time limit
};

constexpr PageField kDisconnect[] = {
    {2, 1, V::Const, 0x20, 0xFF, 0, F::Both},  // buffer full ratio
    {3, 1, V::Const, 0x20, 0xFF, 0, F::Both},  // buffer empty ratio
    {4, 2, V::Const, 0, 0, 0, F::Both},        // bus inactivity limit
    {6, 2, V::Const, 0, 0, 0, F::Both},        // disconnect time limit
    {8, 2, V::Const, 0, 0, 0, F::Both},        // connect time limit
    {10, 2, V::Const, 0, 0xFFFF, 0, F::Long},  // maximum burst size
    {12, 1, V::Const, 0, 0x03, 0, F::Long},    // DTDC
};

// Only the sector size may be changed, and it takes effect with the next format:
// until then the page goes on reporting the size the medium has.
constexpr PageField kFormat[] = {
    {2, 2, V::Const, 1, 0, 0, F::Both},  // tracks per zone: spare sectors are kept per track
    {4, 2, V::SpareSectors, 0, 0, 0, F::Both},
    {6, 2, V::Const, 0, 0, 0, F::Both},  // alternate tracks per zone
    {8, 2, V::AltTracksPerVolume, 0, 0, 0, F::Both},
    {10, 2, V::SectorsPerTrack, 0, 0, 0, F::Both},
    {12, 2, V::BlockLength, 0, 0xFFFF, 0, F::Both},
    {14, 2, V::Const, 1, 0, 0, F::Both},  // interleave
    {16, 2, V::TrackSkew, 0, 0, 0, F::Both},
    {18, 2, V::CylinderSkew, 0, 0, 0, F::Both},
    {20, 1, V::Const, 0x40, 0, 0, F::Both},  // HSEC: hard sectored
};

constexpr PageField kGeometry[] = {
    {2, 3, V::Cylinders, 0, 0, 0, F::Both},
    {5, 1, V::Heads, 0, 0, 0, F::Both},
    {6, 3, V::Cylinders, 0, 0, 0, F::Both},  // write precompensation from: none
    {9, 3, V::Cylinders, 0, 0, 0, F::Both},  // reduced write current from: none
    {12, 2, V::Const, 0, 0, 0, F::Both},     // step rate (embedded servo: not used)
    {14, 3, V::Cylinders, 0, 0, 0, F::Both}, // landing zone: inside the last cylinder
    {17, 1, V::Const, 0, 0x03, 0, F::Both},  // rotational position locking
    {18, 1, V::Const, 0, 0xFF, 0, F::Both},  // rotational offset
    {20, 2, V::Rpm, 0, 0, 0, F::Long},
};

constexpr PageField kCaching[] = {
    {2, 1, V::Const, 0x00, 0x05, 0, F::Both},    // WCE, RCD
    {3, 1, V::Const, 0x00, 0, 0, F::Both},       // retention priorities
    {4, 2, V::Const, 0xFFFF, 0xFFFF, 0, F::Both},  // disable pre-fetch transfer length
    {6, 2, V::Const, 0, 0xFFFF, 0, F::Both},     // minimum pre-fetch
    {8, 2, V::Const, 0x40, 0xFFFF, 0, F::Both},  // maximum pre-fetch
    {10, 2, V::Const, 0xFFFF, 0xFFFF, 0, F::Both},  // maximum pre-fetch ceiling
    {13, 1, V::Const, 4, 0x0F, 0, F::Long},      // cache segments
};

// Byte 8 holds the family's own switches: disable retries (bit 3), CCS mode (4),
// don't copy logs to disk (5), disable automatic head alignment (6), align all heads (7).
constexpr PageField kPeripheral[] = {
    {2, 2, V::Const, 0, 0, 0, F::Both},       // interface: SCSI
    {8, 1, V::Const, 0x10, 0xF8, 0, F::Short},  // the older drives run in CCS mode
    {8, 1, V::Const, 0x00, 0xF8, 0, F::Long},
};

// D_SENSE (byte 2 bit 2) picks the sense format: set, the drive answers in
// descriptor format. The drive comes with it set and it may be cleared.
// D_SENSE (byte 2 bit 2) picks the sense format: set, the drive answers in
// descriptor format. A drive set to answer so comes with it set; it may be changed.
constexpr PageField kControl[] = {
    {2, 1, V::Const, 0x00, 0x01, 0, F::Both},    // RLEC
    {2, 1, V::DescriptorSense, 0, 0x04, 2, F::DSense},  // D_SENSE
    {3, 1, V::Const, 0x01, 0xF2, 0, F::Older},   // queue algorithm, QErr; DQue: no tagged queuing
    {3, 1, V::Const, 0x10, 0xF2, 0, F::Modern},  // unrestricted reordering, tagged queuing
    {4, 1, V::Const, 0x00, 0, 0, F::Both},
    {6, 2, V::Const, 0, 0, 0, F::Both},         // ready AEN holdoff
    {8, 2, V::Const, 0xFFFF, 0, 0, F::Modern},  // busy timeout: unlimited
    {10, 2, V::Const, 0x0E10, 0, 0, F::Modern},  // extended self-test: an hour, in seconds
};

// The control extension subpage (0Ah/01h): the initial command priority may be set.
constexpr PageField kControlExtension[] = {
    {4, 1, V::Const, 0x00, 0, 0, F::Both},     // TCMOS, SCSIP, IALUAE: none
    {5, 1, V::Const, 0x00, 0x0F, 0, F::Both},  // initial command priority
};

// Verify error recovery: retries and recovery time of VERIFY.
constexpr PageField kVerifyRecovery[] = {
    {2, 1, V::Const, 0x00, 0x0F, 0, F::Both},       // EER PER DTE DCR
    {3, 1, V::Const, 8, 0xFF, 0, F::Both},          // verify retry count
    {10, 2, V::Const, 0xFFFF, 0xFFFF, 0, F::Both},  // verify recovery time limit
};

// Informational exceptions control: failure prediction reported on request only.
constexpr PageField kExceptions[] = {
    {2, 1, V::Const, 0x00, 0xBD, 0, F::Both},  // PERF EBF EWASC DEXCPT TEST LOGERR
    {3, 1, V::Const, 0x06, 0x0F, 0, F::Both},  // method of reporting
    {4, 4, V::Const, 0, 0xFFFFFFFF, 0, F::Both},  // interval timer
    {8, 4, V::Const, 1, 0xFFFFFFFF, 0, F::Both},  // report count
};

// Rotational position sensing and disconnect management timing, in microseconds.
constexpr PageField kRpsDmb[] = {
    {2, 2, V::Const, 0x0120, 0xFFFF, 0, F::Both},   // read overhead
    {4, 2, V::Const, 0x0140, 0xFFFF, 0, F::Both},   // write overhead
    {6, 2, V::Const, 0x0010, 0xFFFF, 0, F::Both},   // write overlap
    {8, 2, V::Const, 0x0004, 0xFFFF, 0, F::Both},   // back-off DBM
    {10, 2, V::Const, 0x0002, 0xFFFF, 0, F::Both},  // aggressive DBM
};

// Jumpers as fitted (read only) beside the switches that override them.
constexpr PageField kJumpers[] = {
    {2, 1, V::Jumper, 4, 0, 1, F::Both},     // SDTR jumper
    {2, 1, V::Const, 1, 0x01, 0, F::Both},   // SDTR enable
    {3, 1, V::Jumper, 5, 0, 1, F::Both},     // unit attention jumper
    {3, 1, V::Const, 0, 0x01, 0, F::Both},   // unit attention disable
    {4, 1, V::Jumper, 6, 0, 1, F::Both},     // SCSI-1 jumper
    {5, 1, V::Const, 0x01, 0x03, 0, F::Both},  // head alignment mode, background alignments
};

// The serial number page: ten bytes of zeros, then the ten characters of the
// serial number, which MODE SELECT of this page writes.
constexpr PageField kSerialNumber[] = {
    {12, 1, V::SerialChar, 0, 0xFF, 0, F::Both}, {13, 1, V::SerialChar, 1, 0xFF, 0, F::Both},
    {14, 1, V::SerialChar, 2, 0xFF, 0, F::Both}, {15, 1, V::SerialChar, 3, 0xFF, 0, F::Both},
    {16, 1, V::SerialChar, 4, 0xFF, 0, F::Both}, {17, 1, V::SerialChar, 5, 0xFF, 0, F::Both},
    {18, 1, V::SerialChar, 6, 0xFF, 0, F::Both}, {19, 1, V::SerialChar, 7, 0xFF, 0, F::Both},
    {20, 1, V::SerialChar, 8, 0xFF, 0, F::Both}, {21, 1, V::SerialChar, 9, 0xFF, 0, F::Both},
};

// The family's spindle page: minutes of idle before the heads unload and before
// the spindle stops (0: never), the delay of the motor start after power on in
// 100 ms steps (drives sharing a supply start one after the other), and the
// automatic head park at the idle time (bit 0 of byte 6).
constexpr PageField kSpindle[] = {
    {2, 1, V::Const, 0, 0xFF, 0, F::Both},
    {3, 1, V::Const, 0, 0xFF, 0, F::Both},
    {4, 2, V::Const, 0, 0x00FF, 0, F::Both},
    {6, 1, V::Const, 0x01, 0x01, 0, F::Both},
};

void BuildManufacturing(const PageContext& c, std::vector<uint8_t>& page);

// Which drives have a page: the family's own generations, the modern model.
constexpr uint8_t kOlder = 1, kModern = 2, kAll = kOlder | kModern;

struct PageDef {
  uint8_t Code;
  uint8_t Subpage;      // 0: a page of the plain form (1-byte length)
  uint8_t Drives;       // kOlder, kModern
  uint8_t ShortLength;  // page length of the older classes, of the newer, of the modern model
  uint8_t LongLength;
  uint8_t ModernLength;
  uint8_t DSenseLength;  // of a family drive with D_SENSE, when the page is longer there; 0: the same
  bool Savable;
  std::span<const PageField> Fields;
  void (*Build)(const PageContext&, std::vector<uint8_t>&);  // for pages no field list can describe
};

// The modern model has none of the format, geometry and vendor pages, which the
// standard has since made obsolete or the family kept for its own tools. Its
// control extension subpage is not kept in nvram (which keeps pages by code):
// a power-on brings its defaults back.
constexpr PageDef kPages[] = {
    {0x01, 0, kAll, 6, 10, 10, 0, true, kErrorRecovery, nullptr},
    {0x02, 0, kAll, 10, 14, 14, 0, true, kDisconnect, nullptr},
    {0x03, 0, kOlder, 22, 22, 0, 0, true, kFormat, nullptr},
    {0x04, 0, kOlder, 18, 22, 0, 0, true, kGeometry, nullptr},
    {0x07, 0, kModern, 0, 0, 10, 0, true, kVerifyRecovery, nullptr},
    {0x08, 0, kAll, 10, 18, 18, 0, true, kCaching, nullptr},
    {0x09, 0, kOlder, 10, 10, 0, 0, true, kPeripheral, nullptr},
    {0x0A, 0, kAll, 6, 6, 10, 10, true, kControl, nullptr},
    {0x0A, 1, kModern, 0, 0, 0x1C, 0, false, kControlExtension, nullptr},
    {0x1C, 0, kModern, 0, 0, 10, 0, true, kExceptions, nullptr},
    {0x21, 0, kOlder, 0, 0, 0, 0, false, {}, BuildManufacturing},
    {0x22, 0, kOlder, 10, 10, 0, 0, true, kRpsDmb, nullptr},
    {0x23, 0, kOlder, 4, 4, 0, 0, true, kJumpers, nullptr},
    {0x25, 0, kOlder, 20, 20, 0, 0, true, kSerialNumber, nullptr},
    {0x38, 0, kOlder, 6, 6, 0, 0, true, kSpindle, nullptr},
};

bool DriveHas(const PageDef& def, const PageContext& c) {
  // An absent page takes its subpages with it.
  return (def.Drives & (c.Model.Modern ? kModern : kOlder)) != 0 && !c.AbsentPages.test(def.Code);
}

bool FieldApplies(Form form, const PageContext& c) {
  const ModelInfo& model = c.Model;
  switch (form) {
    case F::Both: return true;
    case F::Short: return !model.Scsi2;
    case F::Long: return model.Scsi2;
    case F::Older: return !model.Modern;
    case F::Modern: return model.Modern;
    case F::DSense: return model.Modern || c.DescriptorSense;
  }
  return false;
}

uint32_t AltTracksPerVolume(const PageContext& c) {
  // The family's tools add one track (class A) or four (class B) of their own and
  // two cylinders for T/P variants, one for the maker's own drives; report the rest.
  int64_t cylinders = c.Geometry.ReservedCylinderCount();
  cylinders -= (c.TpVariant ? 2 : 0) + (c.MakerVendor ? 1 : 0);
  int64_t tracks = std::max<int64_t>(cylinders, 0) * c.Geometry.Layout().Heads;
  tracks -= c.Model.ClassCode == 'A' ? 1 : c.Model.ClassCode == 'B' ? 4 : 0;
  return static_cast<uint32_t>(std::clamp<int64_t>(tracks, 0, 0xFFFF));
}

uint32_t SectorsPerTrack(const PageContext& c) {
  const Zone& outer = c.Geometry.Layout().Zones.front();
  const uint32_t user = c.Geometry.UserSectors(outer);
  // T/P variants count one spare sector with the track; class B counts only the
  // user sectors; the others count every physical sector.
  if (c.TpVariant) return user + 1;
  if (c.Model.ClassCode == 'B') return user;
  return outer.SectorsPerTrack;
}

uint32_t Resolve(const PageField& f, const PageContext& c) {
  const GeometrySpec& g = c.Geometry.Layout();
  switch (f.Source) {
    case V::Const: return f.Value;
    case V::Cylinders: return g.Cylinders;
    case V::Heads: return g.Heads;
    case V::SpareSectors: return g.SpareSectors;
    case V::AltTracksPerVolume: return AltTracksPerVolume(c);
    case V::SectorsPerTrack: return SectorsPerTrack(c);
    case V::BlockLength: return c.BlockLength;
    case V::TrackSkew: return c.Timing.TrackSkew(g.Zones.front());
    case V::CylinderSkew: return c.Timing.CylinderSkew(g.Zones.front());
    case V::Rpm: return g.Rpm;
    case V::Jumper: return f.Value < c.Identity.Jumpers.size() && c.Identity.Jumpers[f.Value] == '1' ? 1 : 0;
    case V::SerialChar: return f.Value < c.Identity.Serial.size() ? static_cast<uint8_t>(c.Identity.Serial[f.Value]) : ' ';
    case V::DescriptorSense: return c.DescriptorSense ? 1 : 0;
  }
  return 0;
}

// Page 21h: the recording zones as the factory laid them out. After the fixed part
// (data heads, zone count, raw bytes per sector, offsets of header and data in a
// raw sector) comes one 24-byte descriptor per zone.
void BuildManufacturing(const PageContext& c, std::vector<uint8_t>& page) {
  const GeometrySpec& g = c.Geometry.Layout();
  constexpr size_t kFixed = 12, kZone = 24;
  page.assign(kFixed + kZone * g.Zones.size(), 0);
  page[0] = 0x21;
  page[1] = static_cast<uint8_t>(page.size() - 2);
  page[3] = kFixed - 4;
  page[4] = static_cast<uint8_t>(g.Heads);
  page[5] = static_cast<uint8_t>(g.Zones.size());
  const uint32_t rawSector = c.BlockLength + g.SectorOverhead;
  PutBe16(page, 6, rawSector);
  PutBe16(page, 8, 16);       // header after the sync field
  PutBe16(page, 10, 16 + 22);  // data after header, its CRC and the write splice
  for (size_t i = 0; i < g.Zones.size(); ++i) {
    const Zone& z = g.Zones[i];
    std::span<uint8_t> d = std::span(page).subspan(kFixed + kZone * i, kZone);
    // The zone's cylinders less those of reserved ranges that fall into it.
    uint64_t userCylinders = uint64_t{z.Last} - z.First + 1;
    for (const auto& r : g.Reserved) {
      const uint32_t first = std::max(r.First, z.First), last = std::min(r.Last, z.Last);
      if (first <= last) userCylinders -= uint64_t{last} - first + 1;
    }
    d[0] = static_cast<uint8_t>(i);
    d[1] = kZone - 2;
    PutBe32(d, 2, uint64_t{z.First} * g.Heads);
    PutBe32(d, 6, (uint64_t{z.Last} + 1) * g.Heads - 1);
    PutBe16(d, 10, z.SectorsPerTrack);
    PutBe16(d, 12, std::min<uint64_t>(userCylinders * g.Heads, 0xFFFF));
    PutBe16(d, 14, c.Geometry.UserSectors(z));
    d[16] = static_cast<uint8_t>(std::min<uint16_t>(c.Timing.TrackSkew(z), 0xFF));
    d[17] = static_cast<uint8_t>(std::min<uint16_t>(c.Timing.CylinderSkew(z), 0xFF));
    PutBe32(d, 18, uint64_t{rawSector} * z.SectorsPerTrack);
  }
}

// A subpage has a 4-byte header (code with SPF, subpage, 2-byte length).
void BuildFromFields(const PageDef& def, const PageContext& c, std::vector<uint8_t>& page, std::vector<uint8_t>& mask) {
  const bool dSense = c.DescriptorSense && def.DSenseLength != 0;
  const uint8_t length = c.Model.Modern ? def.ModernLength
                         : dSense       ? def.DSenseLength
                         : c.Model.Scsi2 ? def.LongLength
                                         : def.ShortLength;
  const size_t header = def.Subpage != 0 ? 4 : 2;
  page.assign(length + header, 0);
  mask.assign(length + header, 0);
  for (const PageField& f : def.Fields) {
    if (!FieldApplies(f.Form, c) || f.Offset + f.Width > page.size()) continue;
    const uint64_t value = GetBe(page, f.Offset, f.Width) | (uint64_t{Resolve(f, c)} << f.Shift);
    PutBe(page, f.Offset, f.Width, value);
    PutBe(mask, f.Offset, f.Width, GetBe(mask, f.Offset, f.Width) | f.Changeable);
  }
  if (def.Subpage != 0) {
    PutBe(page, 2, 2, length);
    page[1] = def.Subpage;
  } else {
    page[1] = length;
  }
}

// A page's default values and changeable mask, header included.
void BuildDefaults(const PageDef& def, const PageContext& context, std::vector<uint8_t>& defaults,
                   std::vector<uint8_t>& changeable) {
  if (def.Build != nullptr) {
    def.Build(context, defaults);
    changeable.assign(defaults.size(), 0);
  } else {
    BuildFromFields(def, context, defaults, changeable);
  }
  defaults[0] = def.Code | (def.Savable ? 0x80 : 0x00) | (def.Subpage != 0 ? 0x40 : 0x00);
  const size_t header = def.Subpage != 0 ? 4 : 2;
  std::copy_n(defaults.begin(), header, changeable.begin());
}

}  // namespace

void ModePages::Init(const PageContext& context, const std::map<uint8_t, std::vector<uint8_t>>& saved) {
  Entries_.clear();
  Keys_.clear();
  for (const PageDef& def : kPages) {
    if (!DriveHas(def, context)) continue;
    Entry e{def.Code, def.Subpage, def.Savable, {}, {}, {}, {}};
    BuildDefaults(def, context, e.Defaults, e.Changeable);
    e.Saved = e.Defaults;
    const auto it = def.Savable ? saved.find(def.Code) : saved.end();
    if (it != saved.end() && it->second.size() == e.Defaults.size()) {
      for (size_t i = 2; i < e.Saved.size(); ++i) {
        e.Saved[i] = static_cast<uint8_t>((e.Defaults[i] & ~e.Changeable[i]) | (it->second[i] & e.Changeable[i]));
      }
    }
    e.Current = e.Saved;
    Keys_.push_back(static_cast<uint16_t>(def.Code << 8 | def.Subpage));
    Entries_.push_back(std::move(e));
  }
  std::sort(Keys_.begin(), Keys_.end());
}

const ModePages::Entry* ModePages::Find(uint8_t code, uint8_t subpage) const {
  for (const Entry& e : Entries_) {
    if (e.Code == (code & 0x3F) && e.Subpage == subpage) return &e;
  }
  return nullptr;
}

void ModePages::Reload(uint8_t code, const PageContext& context) {
  for (const PageDef& def : kPages) {
    if (def.Code != (code & 0x3F) || def.Subpage != 0 || !Has(def.Code)) continue;
    Entry& e = At(def.Code, 0);
    BuildDefaults(def, context, e.Defaults, e.Changeable);
    e.Current = e.Saved = e.Defaults;
  }
}

bool ModePages::Savable(uint8_t code, uint8_t subpage) const {
  const Entry* e = Find(code, subpage);
  return e != nullptr && e->Savable;
}

std::span<const uint8_t> ModePages::Page(uint8_t code, PageControl control, uint8_t subpage) const {
  const Entry& e = *Find(code, subpage);
  switch (control) {
    case PageControl::Current: return e.Current;
    case PageControl::Changeable: return e.Changeable;
    case PageControl::Default: return e.Defaults;
    case PageControl::Saved: return e.Saved;
  }
  return e.Current;
}

// The header (2 bytes, 4 for a subpage) is the page's own and is not compared.
int ModePages::Check(uint8_t code, uint8_t subpage, std::span<const uint8_t> page) const {
  const Entry& e = *Find(code, subpage);
  if (page.size() != e.Current.size()) return subpage != 0 ? 2 : 1;  // the page length
  for (size_t i = subpage != 0 ? 4 : 2; i < page.size(); ++i) {
    if (((page[i] ^ e.Current[i]) & ~e.Changeable[i]) != 0) return static_cast<int>(i);
  }
  return -1;
}

void ModePages::SetCurrent(uint8_t code, uint8_t subpage, std::span<const uint8_t> page) {
  Entry& e = At(code, subpage);
  const size_t header = subpage != 0 ? 4 : 2;
  std::copy(page.begin() + static_cast<ptrdiff_t>(header), page.end(), e.Current.begin() + static_cast<ptrdiff_t>(header));
}

void ModePages::SaveCurrent(uint8_t code, uint8_t subpage) {
  Entry& e = At(code, subpage);
  if (e.Savable) e.Saved = e.Current;
}

void ModePages::RevertToSaved() {
  for (Entry& e : Entries_) e.Current = e.Saved;
}

std::map<uint8_t, std::vector<uint8_t>> ModePages::SavedForNvram() const {
  std::map<uint8_t, std::vector<uint8_t>> out;
  for (const Entry& e : Entries_) {
    if (e.Savable && e.Saved != e.Defaults) out[e.Code] = e.Saved;
  }
  return out;
}

}  // namespace simdrive
