// The raw image of a sector as the drive records it, and its reading.
//
// A recorded image is the header (where the sector is), the data, on the newer
// layout a CRC-32C of header and data, and the ECC: an interleaved Reed-Solomon
// code over GF(256) that covers everything before it. Byte i of header, data and
// CRC belongs to codeword i mod `interleave`, and so do the ECC bytes, which
// follow in the same rotation; each codeword has `checkBytes` check symbols and
// corrects checkBytes / 2 of its bytes. A burst of errors therefore spreads over
// the codewords, and the drive corrects a single burst no longer than the
// correction span that mode page 01h reports (11 bits on the CCS generation, 22 on
// SCSI-2 drives); the code itself reaches further (any 3 consecutive bytes on
// classes A and B, 8 on the others), so what lies beyond the span is refused on
// purpose, as the drive's correction logic did, and a wrong correction of a longer
// error is all but ruled out.
//
// Layouts:
//   class A  header 4 (logical track, logical sector, track type flags), data, ECC;
//   class B  header 6 (physical track, logical sector, spare sector, spare track), data, ECC;
//   others   header 6 (physical cylinder 3 bytes, head, physical sector 2 bytes), data,
//            CRC 4, ECC.
// At their usual sector sizes (256 bytes on class A, 512 on the others) these make
// the 266-, 524- and 538-byte images of the family. The syndrome of a read (the 2 or
// 4 syndromes of every codeword, as many bytes as the ECC) follows the image in
// READ FULL: always on the newer layout, on request on classes A and B, whose
// three-field answer the family's tools rely on.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "geometry.h"

namespace simdrive {

struct Target;

struct ImageLayout {
  uint16_t Header = 0;
  uint16_t Data = 0;
  uint16_t Crc = 0;
  uint16_t Ecc = 0;
  uint8_t Interleave = 1;
  uint8_t CheckBytes = 2;
  uint8_t AddressBytes = 0;  // leading header bytes the drive compares with where it reads

  size_t Protected() const { return size_t{Header} + Data + Crc; }
  // What the medium holds and WRITE FULL stores; the syndrome is not recorded.
  size_t Recorded() const { return Protected() + Ecc; }
  size_t SyndromeBytes() const { return Ecc; }
  size_t DataOffset() const { return Header; }
};

// The layout for a class and sector size.
ImageLayout LayoutFor(char classCode, uint16_t dataBytes);
ImageLayout LayoutFor(const Target& t);

// What a physical sector holds, as far as its header tells.
struct SectorRole {
  simdrive::Place Place = simdrive::Place::Outside;
  std::optional<uint64_t> Block;    // the logical block recorded there, within the capacity
  std::optional<Chs> Logical;       // the user cylinder, head and sector the sector holds
  // Class A: the track type flags of header byte 3.
  uint8_t TrackFlags = 0;
  // Class B: a spared sector names the logical sector moved away and the track it went to.
  std::optional<uint8_t> SparedSector;
  std::optional<uint16_t> SpareTrack;
};

SectorRole RoleOf(const Target& t, const Chs& physical);
// Only the block recorded at a physical sector (within the capacity), cheaply.
std::optional<uint64_t> BlockHeldAt(const Target& t, const Chs& physical);

// The header the drive writes at a physical sector.
std::vector<uint8_t> HeaderFor(const Target& t, const Chs& physical);

// Fills in the CRC and ECC of an image whose header and data are in place.
void SealImage(const ImageLayout& layout, std::span<uint8_t> image);

// A clean image: the drive's header, `data` (layout.data bytes), CRC and ECC.
std::vector<uint8_t> CleanImage(const Target& t, const Chs& physical, std::span<const uint8_t> data);

// The syndromes of a recorded image, codeword by codeword.
std::vector<uint8_t> ImageSyndromes(const ImageLayout& layout, std::span<const uint8_t> image);

enum class ImageState : uint8_t {
  Clean,          // read as recorded
  Corrected,      // an error within the correction span, put right
  Uncorrectable,  // beyond the span, or more than the code can place
  WrongHeader,    // reads well but is not the sector the drive looked for
};

struct ImageRead {
  ImageState State = ImageState::Clean;
  bool InHeader = false;         // the error (or the mismatch) lies in the header
  std::vector<uint8_t> Image;    // the image put right (Clean, Corrected, WrongHeader)
};

// Reads a recorded image found at `physical`: its ECC is checked and, with
// `correct`, an error within `spanBits` is put right; the CRC and the header are
// checked after that.
ImageRead ReadImage(const Target& t, const Chs& physical, std::span<const uint8_t> recorded, bool correct,
                    unsigned spanBits);

// The length in bits from the first to the last bit that differs between two
// images of the same length (0 when they are equal); bit 0 is the most
// significant bit of byte 0.
size_t ErrorSpanBits(std::span<const uint8_t> a, std::span<const uint8_t> b);

}  // namespace simdrive
