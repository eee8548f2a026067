// The sectors whose recorded image is not the one the drive would write itself.
//
// A drive records every sector as an image (sector_image.h). Only WRITE FULL and
// WRITE LONG can leave an image that differs from what the drive writes for the
// data: a foreign header, flipped bits, a wrong ECC. Those images are kept in
// nvram by physical address; every other sector's image is the clean image of the
// data in media.img, so reading a sector nobody altered stays a plain pread and
// only the altered ones are decoded.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "geometry.h"
#include "sense.h"

namespace simdrive {

struct Target;

// Packs a physical address into the key images are kept under.
uint64_t PhysicalKey(const Chs& p);
Chs PhysicalOfKey(uint64_t key);

// The image recorded at a physical sector (layout.Recorded() bytes).
std::vector<uint8_t> RecordedImage(const Target& t, const Chs& physical);

// Records an image at a physical sector as given. A user sector's block in
// media.img gets what a read will return: the data corrected when the error is
// within the span, else the data field as recorded. An image equal to the clean
// one is simply no longer altered. Persists nvram when the altered set changed.
void RecordImage(Target& t, const Chs& physical, std::span<const uint8_t> image);

// The error recovery bits of page 01h the reads follow.
struct RecoveryRules {
  bool Correct = true;      // DCR clear: the ECC may be used
  bool Post = false;        // PER: report recovered errors
  bool StopAtError = false; // DTE: end the transfer at a recovered error
  unsigned SpanBits = 0;    // the correction span
};
RecoveryRules CurrentRecoveryRules(const Target& t);

// What reading the altered blocks of a range came to.
struct AlteredRead {
  uint64_t GoodBlocks = 0;              // blocks from the first that reach the initiator
  std::optional<SenseError> Error;      // the command ends with this after goodBlocks: an
                                        // unrecovered block, or a recovered one under DTE
  std::optional<SenseError> Recovered;  // RECOVERED ERROR to answer after the transfer (PER)
};

// Reading blocks lba..lba+count-1: the blocks whose image was altered are decoded
// and what the ECC found goes into the data error log. Their data in media.img is
// already what a good read returns; the others are not looked at.
AlteredRead ReadAlteredBlocks(Target& t, uint64_t lba, uint64_t count);

// Blocks written afresh (WRITE, WRITE SAME) get clean images again.
void ForgetAlteredBlocks(Target& t, uint64_t lba, uint64_t count);
// A track reformatted, or the whole medium formatted: every sector written anew.
void ForgetAlteredTrack(Target& t, uint32_t cylinder, uint32_t head);
void ForgetAlteredImages(Target& t);

}  // namespace simdrive
