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
  std::vector<uint8_t> data(layout.data);
  if (!t.media.Read(*block * t.BlockLength(), data)) return true;  // the read itself will fail
  const auto field = std::span(image).subspan(layout.DataOffset(), layout.data);
  if (std::ranges::equal(data, field)) return true;
  const ImageRead r = ReadImage(t, physical, image, true, kWidestSpanBits);
  return r.state != ImageState::Uncorrectable &&
         std::ranges::equal(data, std::span(r.image).subspan(layout.DataOffset(), layout.data));
}

// The stored image of a sector, if it was altered; one of another length (the
// sector size changed since), or one whose data a later write replaced, no longer
// describes the sector.
const std::vector<uint8_t>* StoredImage(const Target& t, const Chs& physical) {
  const auto it = t.nvram.alteredImages.find(PhysicalKey(physical));
  if (it == t.nvram.alteredImages.end() || it->second.size() != LayoutFor(t).Recorded()) return nullptr;
  if (!MediaHoldsImageData(t, physical, it->second)) return nullptr;
  return &it->second;
}

// Drops the altered images `drop` selects; nvram is written when any went.
template <typename Predicate>
void ForgetWhere(Target& t, Predicate drop) {
  if (std::erase_if(t.nvram.alteredImages, [&](const auto& entry) { return drop(PhysicalOfKey(entry.first)); }) > 0) {
    PersistNvram(t);
  }
}

SenseError Unrecovered(const ImageRead& r, uint64_t lba) {
  // A sector whose header is not the one looked for is not found; an ECC error
  // in the header is an ID field error; anything else an unrecovered data error.
  const uint8_t asc = r.state == ImageState::WrongHeader ? 0x14 : r.inHeader ? 0x10 : 0x11;
  return SenseError{.key = key::kMediumError, .asc = asc, .ascq = 0, .information = static_cast<uint32_t>(lba)};
}

SenseError Recovered(const ImageRead& r, uint64_t lba) {
  // Recovered data with error correction applied, or a recovered ID field.
  return SenseError{.key = key::kRecoveredError, .asc = static_cast<uint8_t>(r.inHeader ? 0x1E : 0x18),
                    .ascq = 0, .information = static_cast<uint32_t>(lba)};
}

}  // namespace

uint64_t PhysicalKey(const Chs& p) {
  return (uint64_t{p.cylinder & 0xFFFFFF} << 40) | (uint64_t{p.head & 0xFF} << 32) | p.sector;
}

Chs PhysicalOfKey(uint64_t key) {
  return {static_cast<uint32_t>(key >> 40), static_cast<uint32_t>((key >> 32) & 0xFF),
          static_cast<uint32_t>(key & 0xFFFFFFFF)};
}

std::vector<uint8_t> RecordedImage(const Target& t, const Chs& physical) {
  if (const auto* stored = StoredImage(t, physical)) return *stored;
  std::vector<uint8_t> data(t.BlockLength(), 0);  // a sector that holds no block was never written
  if (const auto block = BlockHeldAt(t, physical)) {
    if (!t.media.Read(*block * t.BlockLength(), data)) ThrowSense(key::kMediumError, 0x11, 0x00);
  }
  return CleanImage(t, physical, data);
}

void RecordImage(Target& t, const Chs& physical, std::span<const uint8_t> image) {
  const ImageLayout layout = LayoutFor(t);
  const auto data = image.subspan(layout.DataOffset(), layout.data);
  const uint64_t key = PhysicalKey(physical);
  const bool altered = !std::ranges::equal(image, CleanImage(t, physical, data));
  const bool wasAltered = t.nvram.alteredImages.contains(key);
  if (altered && !wasAltered && t.nvram.alteredImages.size() >= kMaxAlteredImages) {
    ThrowSense(key::kIllegalRequest, 0x55, 0x00);  // system resource failure
  }

  if (const auto block = BlockHeldAt(t, physical)) {
    // What a read of the block will hand out from now on.
    const ImageRead r = ReadImage(t, physical, image, true, CurrentRecoveryRules(t).spanBits);
    const auto keep = r.state == ImageState::Uncorrectable ? data : std::span<const uint8_t>(r.image).subspan(
                                                                        layout.DataOffset(), layout.data);
    if (!t.media.Write(*block * t.BlockLength(), keep)) {
      throw SenseError{.key = key::kMediumError, .asc = 0x0C, .ascq = 0x00,
                       .information = static_cast<uint32_t>(*block)};
    }
  }
  if (altered) {
    t.nvram.alteredImages[key].assign(image.begin(), image.end());
    PersistNvram(t);
  } else if (wasAltered) {
    t.nvram.alteredImages.erase(key);
    PersistNvram(t);
  }
}

RecoveryRules CurrentRecoveryRules(const Target& t) {
  const auto page = t.modePages.Page(0x01, PageControl::Current);
  RecoveryRules rules;
  rules.correct = (page[2] & kDcr) == 0;
  rules.post = (page[2] & kPer) != 0;
  rules.stopAtError = (page[2] & kDte) != 0;
  rules.spanBits = page[4];
  return rules;
}

AlteredRead ReadAlteredBlocks(Target& t, uint64_t lba, uint64_t count) {
  AlteredRead out;
  out.goodBlocks = count;
  if (t.nvram.alteredImages.empty()) return out;

  // The altered blocks of the range, in the order the read meets them.
  std::vector<std::pair<uint64_t, Chs>> hits;
  for (const auto& [key, image] : t.nvram.alteredImages) {
    const Chs p = PhysicalOfKey(key);
    const auto block = BlockHeldAt(t, p);
    if (block && *block >= lba && *block - lba < count) hits.emplace_back(*block, p);
  }
  std::sort(hits.begin(), hits.end(), [](const auto& a, const auto& b) { return a.first < b.first; });

  const RecoveryRules rules = CurrentRecoveryRules(t);
  for (const auto& [block, p] : hits) {
    const auto* stored = StoredImage(t, p);
    if (stored == nullptr) continue;
    const ImageRead r = ReadImage(t, p, *stored, rules.correct, rules.spanBits);
    if (r.state == ImageState::Clean) continue;  // only flags or spare fields differ
    if (r.state == ImageState::Corrected) {
      RecordReadError(t, block, true, {.byEcc = true, .inHeader = r.inHeader});
      if (!rules.post) continue;
      if (rules.stopAtError) {
        out.goodBlocks = block - lba + 1;
        out.error = Recovered(r, block);
        return out;
      }
      out.recovered = Recovered(r, block);
      continue;
    }
    RecordReadError(t, block, false, {.byEcc = true, .inHeader = r.inHeader});
    out.goodBlocks = block - lba;
    out.error = Unrecovered(r, block);
    return out;
  }
  return out;
}

void ForgetAlteredBlocks(Target& t, uint64_t lba, uint64_t count) {
  if (t.nvram.alteredImages.empty()) return;
  ForgetWhere(t, [&](const Chs& p) {
    const auto block = BlockHeldAt(t, p);
    return block && *block >= lba && *block - lba < count;
  });
}

void ForgetAlteredTrack(Target& t, uint32_t cylinder, uint32_t head) {
  ForgetWhere(t, [&](const Chs& p) { return p.cylinder == cylinder && p.head == head; });
}

void ForgetAlteredImages(Target& t) {
  ForgetWhere(t, [](const Chs&) { return true; });
}

}  // namespace simdrive
