#include "sector_image.h"

#include <algorithm>
#include <array>

#include "bytes.h"
#include "defects.h"
#include "protocol/sector_image.h"
#include "reed_solomon.h"
#include "target.h"

namespace simdrive {

namespace {

// Class A track type flags (header byte 3).
constexpr uint8_t kDefectiveGSpare = 0x01;
constexpr uint8_t kDefectivePSpare = 0x02;
constexpr uint8_t kReservedTrack = 0x04;  // the log and defect list tracks
constexpr uint8_t kGAssignedSpare = 0x08;
constexpr uint8_t kPAssignedSpare = 0x10;
constexpr uint8_t kUserTrack = 0x20;
constexpr uint8_t kMaintenanceTrack = 0x40;
constexpr uint8_t kUnassignedSpare = 0x80;

constexpr uint8_t kNone8 = 0xFF;
constexpr uint16_t kNone16 = 0xFFFF;

static_assert(protocol::kMaxCodewordBytes == rs::kMaxCodeword);

uint32_t Crc32c(std::span<const uint8_t> bytes) {
  uint32_t crc = 0xFFFFFFFF;
  for (uint8_t b : bytes) {
    crc ^= b;
    for (int i = 0; i < 8; ++i) crc = (crc >> 1) ^ (0x82F63B78u & (0u - (crc & 1u)));
  }
  return ~crc;
}

// The bytes of codeword k of an image, in order: every interleave-th byte from k.
size_t Gather(const ImageLayout& layout, std::span<const uint8_t> image, size_t k, std::span<uint8_t> out) {
  size_t n = 0;
  for (size_t i = k; i < layout.Recorded(); i += layout.Interleave) out[n++] = image[i];
  return n;
}

void Scatter(const ImageLayout& layout, std::span<uint8_t> image, size_t k, std::span<const uint8_t> in) {
  size_t n = 0;
  for (size_t i = k; i < layout.Recorded(); i += layout.Interleave) image[i] = in[n++];
}

bool OnTrack(const std::vector<DefectEntry>& list, const Chs& p) {
  return std::any_of(list.begin(), list.end(),
                     [&](const DefectEntry& d) { return d.Cylinder == p.Cylinder && d.Head == p.Head; });
}

// Class A marks what a track is used for. A spare track holding blocks moved off
// their own track says which lists moved them: a block the factory layout already
// put there was moved for a P list flaw, any other for a G list one.
uint8_t ClassATrackFlags(const Target& t, const Chs& p) {
  switch (UseOfTrack(t, p.Cylinder, p.Head)) {
    case TrackUse::User: return kUserTrack;
    case TrackUse::Log:
    case TrackUse::DefectList: return kReservedTrack;
    case TrackUse::Maintenance: return kMaintenanceTrack;
    case TrackUse::Spare: break;
  }
  uint8_t flags = 0;
  if (OnTrack(t.Nvram.PrimaryDefects, p)) flags |= kDefectivePSpare;
  if (OnTrack(t.Nvram.GrownDefects, p)) flags |= kDefectiveGSpare;
  const Geometry& factory = t.Defects.Factory;
  for (uint32_t s = 0; s < t.Geometry.ZoneOf(p.Cylinder).SectorsPerTrack; ++s) {
    const auto block = t.Geometry.BlockAt({p.Cylinder, p.Head, s});
    if (!block) continue;
    const auto there = factory.LogicalToPhysical(*factory.BlockToLogical(*block));
    const bool fromFactory = there && there->Cylinder == p.Cylinder && there->Head == p.Head;
    flags |= fromFactory ? kPAssignedSpare : kGAssignedSpare;
  }
  return flags != 0 ? flags : kUnassignedSpare;
}

}  // namespace

ImageLayout LayoutFor(char classCode, uint16_t dataBytes) {
  const bool older = classCode == 'A' || classCode == 'B';
  const protocol::SectorImageLayout& rule =
      classCode == 'A' ? protocol::kClassALayout : (classCode == 'B' ? protocol::kClassBLayout : protocol::kNewerLayout);
  ImageLayout l;
  l.Data = dataBytes;
  l.Header = rule.Header;
  l.Crc = rule.Crc;
  l.CheckBytes = rule.CheckBytes;
  l.Interleave = protocol::ImageInterleave(rule, l.Protected());
  l.AddressBytes = older ? 3 : 6;  // track and logical sector; or cylinder, head and sector
  l.Ecc = static_cast<uint16_t>(l.Interleave * l.CheckBytes);
  return l;
}

std::optional<uint64_t> BlockHeldAt(const Target& t, const Chs& p) {
  const auto block = t.Geometry.BlockAt(p);
  return block && *block < t.Blocks() ? block : std::nullopt;
}

ImageLayout LayoutFor(const Target& t) { return LayoutFor(t.Model->ClassCode, t.BlockLength()); }

SectorRole RoleOf(const Target& t, const Chs& physical) {
  SectorRole role;
  role.Place = t.Geometry.Classify(physical);
  if (role.Place == Place::Outside) return role;
  // Every user track is formatted, also past the capacity READ CAPACITY reports:
  // its headers name the logical sectors whether or not the blocks are in use.
  const auto held = t.Geometry.BlockAt(physical);
  if (held) role.Logical = t.Geometry.BlockToLogical(*held);
  if (held && *held < t.Blocks()) role.Block = held;
  if (t.Model->ClassCode == 'A') role.TrackFlags = ClassATrackFlags(t, physical);
  // A user sector that holds no block of its own any more: its block was spared,
  // slipped along the track or moved to a spare track.
  const auto own = held ? std::nullopt : t.Geometry.NaturalBlockAt(physical);
  if (own) {
    role.SparedSector = static_cast<uint8_t>(t.Geometry.BlockToLogical(*own)->Sector);
    const Chs now = PhysicalOfBlock(t, *own);
    if (now.Cylinder != physical.Cylinder || now.Head != physical.Head) {
      role.SpareTrack = static_cast<uint16_t>(now.Cylinder * t.Geometry.Layout().Heads + now.Head);
    }
  }
  return role;
}

std::vector<uint8_t> HeaderFor(const Target& t, const Chs& p) {
  const ImageLayout layout = LayoutFor(t);
  const SectorRole role = RoleOf(t, p);
  const uint32_t heads = t.Geometry.Layout().Heads;
  std::vector<uint8_t> h(layout.Header, 0);
  // The logical sector a sector holds; sectors holding no user data keep their own number.
  const uint8_t logicalSector = static_cast<uint8_t>(role.Logical ? role.Logical->Sector : p.Sector);
  switch (t.Model->ClassCode) {
    case 'A': {
      // A sector holding a block carries the logical track of the block (on a spare
      // track: the track it stands in for); the others their physical track.
      const Chs& track = role.Logical ? *role.Logical : p;
      PutBe16(h, 0, track.Cylinder * heads + track.Head);
      h[2] = role.Place == Place::SpareSector ? kNone8 : logicalSector;
      h[3] = role.TrackFlags;
      break;
    }
    case 'B':
      PutBe16(h, 0, p.Cylinder * heads + p.Head);
      h[2] = role.Place == Place::SpareSector ? kNone8 : logicalSector;
      h[3] = role.SparedSector.value_or(kNone8);
      PutBe16(h, 4, role.SpareTrack.value_or(kNone16));
      break;
    default:
      PutBe24(h, 0, p.Cylinder);
      h[3] = static_cast<uint8_t>(p.Head);
      PutBe16(h, 4, p.Sector);
      break;
  }
  return h;
}

void SealImage(const ImageLayout& layout, std::span<uint8_t> image) {
  if (layout.Crc == 4) PutBe32(image, layout.Header + layout.Data, Crc32c(image.first(layout.Header + layout.Data)));
  std::array<uint8_t, rs::kMaxCodeword> word{};
  for (size_t k = 0; k < layout.Interleave; ++k) {
    const size_t n = Gather(layout, image, k, word);
    const auto w = std::span(word).first(n);
    rs::Encode(w.first(n - layout.CheckBytes), w.last(layout.CheckBytes));
    Scatter(layout, image, k, w);
  }
}

std::vector<uint8_t> CleanImage(const Target& t, const Chs& physical, std::span<const uint8_t> data) {
  const ImageLayout layout = LayoutFor(t);
  std::vector<uint8_t> image(layout.Recorded(), 0);
  const auto header = HeaderFor(t, physical);
  std::copy(header.begin(), header.end(), image.begin());
  std::copy_n(data.begin(), std::min<size_t>(data.size(), layout.Data), image.begin() + layout.Header);
  SealImage(layout, image);
  return image;
}

std::vector<uint8_t> ImageSyndromes(const ImageLayout& layout, std::span<const uint8_t> image) {
  std::vector<uint8_t> out(layout.SyndromeBytes(), 0);
  std::array<uint8_t, rs::kMaxCodeword> word{};
  for (size_t k = 0; k < layout.Interleave; ++k) {
    const size_t n = Gather(layout, image, k, word);
    rs::Syndromes(std::span(word).first(n), std::span(out).subspan(k * layout.CheckBytes, layout.CheckBytes));
  }
  return out;
}

size_t ErrorSpanBits(std::span<const uint8_t> a, std::span<const uint8_t> b) {
  size_t first = SIZE_MAX, last = 0;
  for (size_t i = 0; i < a.size() && i < b.size(); ++i) {
    const uint8_t diff = a[i] ^ b[i];
    if (diff == 0) continue;
    const size_t high = i * 8 + static_cast<size_t>(__builtin_clz(diff) - 24);
    const size_t low = i * 8 + 7 - static_cast<size_t>(__builtin_ctz(diff));
    first = std::min(first, high);
    last = std::max(last, low);
  }
  return first == SIZE_MAX ? 0 : last - first + 1;
}

ImageRead ReadImage(const Target& t, const Chs& physical, std::span<const uint8_t> recorded, bool correct,
                    unsigned spanBits) {
  const ImageLayout layout = LayoutFor(t);
  ImageRead r;
  r.Image.assign(recorded.begin(), recorded.begin() + static_cast<ptrdiff_t>(layout.Recorded()));

  bool changed = false;
  std::array<uint8_t, rs::kMaxCodeword> word{};
  for (size_t k = 0; k < layout.Interleave; ++k) {
    const auto w = std::span(word).first(Gather(layout, r.Image, k, word));
    const int fixed = rs::Correct(w, layout.CheckBytes);
    if (fixed < 0 || (fixed > 0 && !correct)) {
      r.State = ImageState::Uncorrectable;
      break;
    }
    if (fixed > 0) {
      Scatter(layout, r.Image, k, w);
      changed = true;
    }
  }
  if (r.State != ImageState::Uncorrectable && changed) {
    r.State = ErrorSpanBits(recorded.first(layout.Recorded()), r.Image) <= spanBits ? ImageState::Corrected
                                                                                      : ImageState::Uncorrectable;
  }
  if (r.State != ImageState::Uncorrectable && layout.Crc == 4 &&
      GetBe32(r.Image, layout.Header + layout.Data) != Crc32c(std::span(r.Image).first(layout.Header + layout.Data))) {
    r.State = ImageState::Uncorrectable;
  }
  const auto expected = HeaderFor(t, physical);
  const auto headerAsRead = recorded.first(layout.AddressBytes);
  if (r.State == ImageState::Uncorrectable) {
    // The data as recorded is all there is; where it went wrong shows in the header.
    r.InHeader = !std::equal(headerAsRead.begin(), headerAsRead.end(), expected.begin());
    r.Image.assign(recorded.begin(), recorded.begin() + static_cast<ptrdiff_t>(layout.Recorded()));
    return r;
  }
  r.InHeader = !std::equal(r.Image.begin(), r.Image.begin() + layout.Header, recorded.begin());
  if (!std::equal(r.Image.begin(), r.Image.begin() + layout.AddressBytes, expected.begin())) {
    r.State = ImageState::WrongHeader;
    r.InHeader = true;
  }
  return r;
}

}  // namespace simdrive
