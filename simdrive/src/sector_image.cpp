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
  for (size_t i = k; i < layout.Recorded(); i += layout.interleave) out[n++] = image[i];
  return n;
}

void Scatter(const ImageLayout& layout, std::span<uint8_t> image, size_t k, std::span<const uint8_t> in) {
  size_t n = 0;
  for (size_t i = k; i < layout.Recorded(); i += layout.interleave) image[i] = in[n++];
}

bool OnTrack(const std::vector<DefectEntry>& list, const Chs& p) {
  return std::any_of(list.begin(), list.end(),
                     [&](const DefectEntry& d) { return d.cylinder == p.cylinder && d.head == p.head; });
}

// Class A marks what a track is used for. A spare track holding blocks moved off
// their own track says which lists moved them: a block the factory layout already
// put there was moved for a P list flaw, any other for a G list one.
uint8_t ClassATrackFlags(const Target& t, const Chs& p) {
  switch (UseOfTrack(t, p.cylinder, p.head)) {
    case TrackUse::User: return kUserTrack;
    case TrackUse::Log:
    case TrackUse::DefectList: return kReservedTrack;
    case TrackUse::Maintenance: return kMaintenanceTrack;
    case TrackUse::Spare: break;
  }
  uint8_t flags = 0;
  if (OnTrack(t.nvram.primaryDefects, p)) flags |= kDefectivePSpare;
  if (OnTrack(t.nvram.grownDefects, p)) flags |= kDefectiveGSpare;
  const Geometry& factory = t.defects.factory;
  for (uint32_t s = 0; s < t.geometry.ZoneOf(p.cylinder).sectorsPerTrack; ++s) {
    const auto block = t.geometry.BlockAt({p.cylinder, p.head, s});
    if (!block) continue;
    const auto there = factory.LogicalToPhysical(*factory.BlockToLogical(*block));
    const bool fromFactory = there && there->cylinder == p.cylinder && there->head == p.head;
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
  l.data = dataBytes;
  l.header = rule.header;
  l.crc = rule.crc;
  l.checkBytes = rule.checkBytes;
  l.interleave = protocol::ImageInterleave(rule, l.Protected());
  l.addressBytes = older ? 3 : 6;  // track and logical sector; or cylinder, head and sector
  l.ecc = static_cast<uint16_t>(l.interleave * l.checkBytes);
  return l;
}

std::optional<uint64_t> BlockHeldAt(const Target& t, const Chs& p) {
  const auto block = t.geometry.BlockAt(p);
  return block && *block < t.Blocks() ? block : std::nullopt;
}

ImageLayout LayoutFor(const Target& t) { return LayoutFor(t.model->classCode, t.BlockLength()); }

SectorRole RoleOf(const Target& t, const Chs& physical) {
  SectorRole role;
  role.place = t.geometry.Classify(physical);
  if (role.place == Place::Outside) return role;
  // Every user track is formatted, also past the capacity READ CAPACITY reports:
  // its headers name the logical sectors whether or not the blocks are in use.
  const auto held = t.geometry.BlockAt(physical);
  if (held) role.logical = t.geometry.BlockToLogical(*held);
  if (held && *held < t.Blocks()) role.block = held;
  if (t.model->classCode == 'A') role.trackFlags = ClassATrackFlags(t, physical);
  // A user sector that holds no block of its own any more: its block was spared,
  // slipped along the track or moved to a spare track.
  const auto own = held ? std::nullopt : t.geometry.NaturalBlockAt(physical);
  if (own) {
    role.sparedSector = static_cast<uint8_t>(t.geometry.BlockToLogical(*own)->sector);
    const Chs now = PhysicalOfBlock(t, *own);
    if (now.cylinder != physical.cylinder || now.head != physical.head) {
      role.spareTrack = static_cast<uint16_t>(now.cylinder * t.geometry.layout().heads + now.head);
    }
  }
  return role;
}

std::vector<uint8_t> HeaderFor(const Target& t, const Chs& p) {
  const ImageLayout layout = LayoutFor(t);
  const SectorRole role = RoleOf(t, p);
  const uint32_t heads = t.geometry.layout().heads;
  std::vector<uint8_t> h(layout.header, 0);
  // The logical sector a sector holds; sectors holding no user data keep their own number.
  const uint8_t logicalSector = static_cast<uint8_t>(role.logical ? role.logical->sector : p.sector);
  switch (t.model->classCode) {
    case 'A': {
      // A sector holding a block carries the logical track of the block (on a spare
      // track: the track it stands in for); the others their physical track.
      const Chs& track = role.logical ? *role.logical : p;
      PutBe16(h, 0, track.cylinder * heads + track.head);
      h[2] = role.place == Place::SpareSector ? kNone8 : logicalSector;
      h[3] = role.trackFlags;
      break;
    }
    case 'B':
      PutBe16(h, 0, p.cylinder * heads + p.head);
      h[2] = role.place == Place::SpareSector ? kNone8 : logicalSector;
      h[3] = role.sparedSector.value_or(kNone8);
      PutBe16(h, 4, role.spareTrack.value_or(kNone16));
      break;
    default:
      PutBe24(h, 0, p.cylinder);
      h[3] = static_cast<uint8_t>(p.head);
      PutBe16(h, 4, p.sector);
      break;
  }
  return h;
}

void SealImage(const ImageLayout& layout, std::span<uint8_t> image) {
  if (layout.crc == 4) PutBe32(image, layout.header + layout.data, Crc32c(image.first(layout.header + layout.data)));
  std::array<uint8_t, rs::kMaxCodeword> word{};
  for (size_t k = 0; k < layout.interleave; ++k) {
    const size_t n = Gather(layout, image, k, word);
    const auto w = std::span(word).first(n);
    rs::Encode(w.first(n - layout.checkBytes), w.last(layout.checkBytes));
    Scatter(layout, image, k, w);
  }
}

std::vector<uint8_t> CleanImage(const Target& t, const Chs& physical, std::span<const uint8_t> data) {
  const ImageLayout layout = LayoutFor(t);
  std::vector<uint8_t> image(layout.Recorded(), 0);
  const auto header = HeaderFor(t, physical);
  std::copy(header.begin(), header.end(), image.begin());
  std::copy_n(data.begin(), std::min<size_t>(data.size(), layout.data), image.begin() + layout.header);
  SealImage(layout, image);
  return image;
}

std::vector<uint8_t> ImageSyndromes(const ImageLayout& layout, std::span<const uint8_t> image) {
  std::vector<uint8_t> out(layout.SyndromeBytes(), 0);
  std::array<uint8_t, rs::kMaxCodeword> word{};
  for (size_t k = 0; k < layout.interleave; ++k) {
    const size_t n = Gather(layout, image, k, word);
    rs::Syndromes(std::span(word).first(n), std::span(out).subspan(k * layout.checkBytes, layout.checkBytes));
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
  r.image.assign(recorded.begin(), recorded.begin() + static_cast<ptrdiff_t>(layout.Recorded()));

  bool changed = false;
  std::array<uint8_t, rs::kMaxCodeword> word{};
  for (size_t k = 0; k < layout.interleave; ++k) {
    const auto w = std::span(word).first(Gather(layout, r.image, k, word));
    const int fixed = rs::Correct(w, layout.checkBytes);
    if (fixed < 0 || (fixed > 0 && !correct)) {
      r.state = ImageState::Uncorrectable;
      break;
    }
    if (fixed > 0) {
      Scatter(layout, r.image, k, w);
      changed = true;
    }
  }
  if (r.state != ImageState::Uncorrectable && changed) {
    r.state = ErrorSpanBits(recorded.first(layout.Recorded()), r.image) <= spanBits ? ImageState::Corrected
                                                                                      : ImageState::Uncorrectable;
  }
  if (r.state != ImageState::Uncorrectable && layout.crc == 4 &&
      GetBe32(r.image, layout.header + layout.data) != Crc32c(std::span(r.image).first(layout.header + layout.data))) {
    r.state = ImageState::Uncorrectable;
  }
  const auto expected = HeaderFor(t, physical);
  const auto headerAsRead = recorded.first(layout.addressBytes);
  if (r.state == ImageState::Uncorrectable) {
    // The data as recorded is all there is; where it went wrong shows in the header.
    r.inHeader = !std::equal(headerAsRead.begin(), headerAsRead.end(), expected.begin());
    r.image.assign(recorded.begin(), recorded.begin() + static_cast<ptrdiff_t>(layout.Recorded()));
    return r;
  }
  r.inHeader = !std::equal(r.image.begin(), r.image.begin() + layout.header, recorded.begin());
  if (!std::equal(r.image.begin(), r.image.begin() + layout.addressBytes, expected.begin())) {
    r.state = ImageState::WrongHeader;
    r.inHeader = true;
  }
  return r;
}

}  // namespace simdrive
