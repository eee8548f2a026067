#include "altered_images.h"

#include <algorithm>

#include "defects.h"
#include "logs.h"
#include "sector_image.h"
#include "target.h"

namespace simdrive {

namespace {

// Altered images nvram keeps at most: some megabytes, enough for any exercise of
// the drive's error correction.
constexpr size_t kMaxAlteredImages = 1024;

// Page 01h bytes: flags, read retry count, correction span.
constexpr uint8_t kDcr = 0x01;
constexpr uint8_t kDte = 0x02;
constexpr uint8_t kPer = 0x04;

// Widest correction span page 01h can set: what the image's own ECC can put right.
constexpr unsigned kWidestSpanBits = 255;

// Whether media.img still holds the data recorded with an image. A write puts its
// blocks into media.img first and drops their altered images from nvram after; a
// drive stopped between the two finds the new data under an image of the old, and
// the new data is what the sector holds. RecordImage leaves either the data field
// as recorded or the data the ECC puts right; the widest span gives that data
// whatever span page 01h had then.
bool MediaHoldsImageData(const Target& t, const Chs& physical, const std::vector<uint8_t>& image) {
  const auto block = BlockHeldAt(t, physical);
  if (!block) return true;  // a sector that holds no block keeps nothing in media.img
  const ImageLayout layout = LayoutFor(t);
  std::vector<uint8_t> data(layout.Data);
  if (!t.Media.Read(*block * t.BlockLength(), data)) return true;  // the read itself will fail
  const auto field = std::span(image).subspan(layout.DataOffset(), layout.Data);
  if (std::ranges::equal(data, field)) return true;
  const ImageRead r = ReadImage(t, physical, image, true, kWidestSpanBits);
  return r.State != ImageState::Uncorrectable &&
         std::ranges::equal(data, std::span(r.Image).subspan(layout.DataOffset(), layout.Data));
}

// The stored image of a sector, if it was altered; one of another length (the
// sector size changed since), or one whose data a later write replaced, no longer
// describes the sector.
const std::vector<uint8_t>* StoredImage(const Target& t, const Chs& physical) {
  const auto it = t.Nvram.AlteredImages.find(PhysicalKey(physical));
  if (it == t.Nvram.AlteredImages.end() || it->second.size() != LayoutFor(t).Recorded()) return nullptr;
  if (!MediaHoldsImageData(t, physical, it->second)) return nullptr;
  return &it->second;
}

// Drops the altered images `drop` selects; nvram is written when any went.
template <typename Predicate>
void ForgetWhere(Target& t, Predicate drop) {
  if (std::erase_if(t.Nvram.AlteredImages, [&](const auto& entry) { return drop(PhysicalOfKey(entry.first)); }) > 0) {
    PersistNvram(t);
  }
}

SenseError Unrecovered(const ImageRead& r, uint64_t lba) {
  // A sector whose header is not the one looked for is not found; an ECC error
  // in the header is an ID field error; anything else an unrecovered data error.
  const uint8_t asc = r.State == ImageState::WrongHeader ? 0x14 : r.InHeader ? 0x10 : 0x11;
  return SenseError{.Key = key::kMediumError, .Asc = asc, .Ascq = 0, .Information = static_cast<uint32_t>(lba)};
}

SenseError Recovered(const ImageRead& r, uint64_t lba) {
  // Recovered data with error correction applied, or a recovered ID field.
  return SenseError{.Key = key::kRecoveredError, .Asc = static_cast<uint8_t>(r.InHeader ? 0x1E : 0x18),
                    .Ascq = 0, .Information = static_cast<uint32_t>(lba)};
}

}  // namespace

uint64_t PhysicalKey(const Chs& p) {
  return (uint64_t{p.Cylinder & 0xFFFFFF} << 40) | (uint64_t{p.Head & 0xFF} << 32) | p.Sector;
}

Chs PhysicalOfKey(uint64_t key) {
  return {static_cast<uint32_t>(key >> 40), static_cast<uint32_t>((key >> 32) & 0xFF),
          static_cast<uint32_t>(key & 0xFFFFFFFF)};
}

std::vector<uint8_t> RecordedImage(const Target& t, const Chs& physical) {
  if (const auto* stored = StoredImage(t, physical)) return *stored;
  std::vector<uint8_t> data(t.BlockLength(), 0);  // a sector that holds no block was never written
  if (const auto block = BlockHeldAt(t, physical)) {
    if (!t.Media.Read(*block * t.BlockLength(), data)) ThrowSense(key::kMediumError, 0x11, 0x00);
  }
  return CleanImage(t, physical, data);
}

void RecordImage(Target& t, const Chs& physical, std::span<const uint8_t> image) {
  const ImageLayout layout = LayoutFor(t);
  const auto data = image.subspan(layout.DataOffset(), layout.Data);
  const uint64_t key = PhysicalKey(physical);
  const bool altered = !std::ranges::equal(image, CleanImage(t, physical, data));
  const bool wasAltered = t.Nvram.AlteredImages.contains(key);
  if (altered && !wasAltered && t.Nvram.AlteredImages.size() >= kMaxAlteredImages) {
    ThrowSense(key::kIllegalRequest, 0x55, 0x00);  // system resource failure
  }

  if (const auto block = BlockHeldAt(t, physical)) {
    // What a read of the block will hand out from now on.
    const ImageRead r = ReadImage(t, physical, image, true, CurrentRecoveryRules(t).SpanBits);
    const auto keep = r.State == ImageState::Uncorrectable ? data : std::span<const uint8_t>(r.Image).subspan(
                                                                        layout.DataOffset(), layout.Data);
    if (!t.Media.Write(*block * t.BlockLength(), keep)) {
      throw SenseError{.Key = key::kMediumError, .Asc = 0x0C, .Ascq = 0x00,
                       .Information = static_cast<uint32_t>(*block)};
    }
  }
  if (altered) {
    t.Nvram.AlteredImages[key].assign(image.begin(), image.end());
    PersistNvram(t);
  } else if (wasAltered) {
    t.Nvram.AlteredImages.erase(key);
    PersistNvram(t);
  }
}

RecoveryRules CurrentRecoveryRules(const Target& t) {
  const auto page = t.ModePages.Page(0x01, PageControl::Current);
  RecoveryRules rules;
  rules.Correct = (page[2] & kDcr) == 0;
  rules.Post = (page[2] & kPer) != 0;
  rules.StopAtError = (page[2] & kDte) != 0;
  rules.SpanBits = page[4];
  return rules;
}

AlteredRead ReadAlteredBlocks(Target& t, uint64_t lba, uint64_t count) {
  AlteredRead out;
  out.GoodBlocks = count;
  if (t.Nvram.AlteredImages.empty()) return out;

  // The altered blocks of the range, in the order the read meets them.
  std::vector<std::pair<uint64_t, Chs>> hits;
  for (const auto& [key, image] : t.Nvram.AlteredImages) {
    const Chs p = PhysicalOfKey(key);
    const auto block = BlockHeldAt(t, p);
    if (block && *block >= lba && *block - lba < count) hits.emplace_back(*block, p);
  }
  std::sort(hits.begin(), hits.end(), [](const auto& a, const auto& b) { return a.first < b.first; });

  const RecoveryRules rules = CurrentRecoveryRules(t);
  for (const auto& [block, p] : hits) {
    const auto* stored = StoredImage(t, p);
    if (stored == nullptr) continue;
    const ImageRead r = ReadImage(t, p, *stored, rules.Correct, rules.SpanBits);
    if (r.State == ImageState::Clean) continue;  // only flags or spare fields differ
    if (r.State == ImageState::Corrected) {
      RecordReadError(t, block, true, {.ByEcc = true, .InHeader = r.InHeader});
      if (!rules.Post) continue;
      if (rules.StopAtError) {
        out.GoodBlocks = block - lba + 1;
        out.Error = Recovered(r, block);
        return out;
      }
      out.Recovered = Recovered(r, block);
      continue;
    }
    RecordReadError(t, block, false, {.ByEcc = true, .InHeader = r.InHeader});
    out.GoodBlocks = block - lba;
    out.Error = Unrecovered(r, block);
    return out;
  }
  return out;
}

void ForgetAlteredBlocks(Target& t, uint64_t lba, uint64_t count) {
  if (t.Nvram.AlteredImages.empty()) return;
  ForgetWhere(t, [&](const Chs& p) {
    const auto block = BlockHeldAt(t, p);
    return block && *block >= lba && *block - lba < count;
  });
}

void ForgetAlteredTrack(Target& t, uint32_t cylinder, uint32_t head) {
  ForgetWhere(t, [&](const Chs& p) { return p.Cylinder == cylinder && p.Head == head; });
}

void ForgetAlteredImages(Target& t) {
  ForgetWhere(t, [](const Chs&) { return true; });
}

}  // namespace simdrive
