// The drive family's model classes and what each generation is built like.
#pragma once

#include <cstdint>
#include <string_view>

#include "sense.h"

namespace simdrive {

// Where a class keeps the cylinders it reserves for itself (defect lists, logs,
// spare tracks, maintenance). T/P variants add two spare cylinders at the inner
// edge and drives sold under the maker's own QZ code one diagnostic cylinder more.
enum class ReservedLayout : uint8_t {
  None,
  Middle,  // class A: cylinders 776 to 795 (log track, spare tracks, maintenance track)
  Outer,   // from cylinder 0 outwards
};

// One recording zone of the native geometry: its share of the cylinders (per mille)
// and the physical sectors per track it holds at 512 data bytes per sector.
struct ZoneShape {
  uint16_t PerMille;
  uint16_t SectorsAt512;
};

struct ModelInfo {
  char ClassCode;               // 'A'..'H', or 0 for a drive of no known class
  const char* Prefixes[2];      // product id prefixes of the class
  uint8_t Heads;                // data heads (the servo head is not counted)
  uint32_t NativeCylinders;
  uint16_t Rpm;
  uint16_t SectorOverhead;      // raw bytes per sector beyond the data (sync, header, ECC, gaps)
  uint8_t SpareSectors;         // spare sectors kept at the end of every track
  simdrive::ReservedLayout ReservedLayout;
  uint8_t ReservedCylinders;    // the class's own reserved cylinders
  uint8_t ZoneCount;
  ZoneShape Zones[8];
  uint32_t BufferBytes;         // the data buffer READ/WRITE BUFFER reach
  uint16_t TrackToTrackUs;      // seek times: one cylinder, and full stroke
  uint16_t FullStrokeUs;
  uint16_t HeadSwitchUs;
  const char* FirmwareRevision; // four characters, inquiry bytes 32 to 35
  simdrive::SenseFormat SenseFormat;
  bool Scsi2;                   // long mode pages, ANSI version 2; older classes are CCS drives
  uint8_t InquiryFlags;         // standard inquiry byte 7
  // A drive of today rather than of the family's own generations: no format or
  // geometry page, the standard VPD pages, the control extension subpage.
  bool Modern = false;
  // What a modern drive ships with: its capacity in bytes (in blocks of whatever
  // length it is made with), and the size of the sectors on its medium, which
  // smaller logical blocks share. 0: the capacity of the native geometry, and a
  // physical block for every logical block.
  uint64_t CapacityBytes = 0;
  uint16_t PhysicalBlockBytes = 0;
};

// The class of a product id: first match of the first four characters, in the
// order the family's tools test them; the row of unknown drives when none match.
const ModelInfo& ModelForProduct(std::string_view productId);

// The modern model's 4Kn variant: seventh character N, blocks of 4096 bytes
// (the other ids of the model are 512e drives: 512-byte blocks on 4096-byte sectors).
bool IsNative4KVariant(std::string_view productId);
// The block length a drive of this product id is made with unless told otherwise.
uint16_t DefaultBlockLength(std::string_view productId);
// 2^exponent logical blocks of this length make one physical block of the drive.
uint8_t PhysicalBlockExponent(const ModelInfo& model, uint16_t blockLength);

// Sixth character T or P: the variant with two spare cylinders and one spare sector per track.
bool IsTPVariant(std::string_view productId);

// The maker's own vendor code; such drives reserve one more cylinder.
bool IsMakerVendor(std::string_view vendorId);

// Classes C to H translate addresses themselves; A, B and unknown drives are
// addressed by plain arithmetic on the first zone, so they have a single zone.
inline bool IsRecognised(const ModelInfo& m) { return m.ClassCode != 0; }

}  // namespace simdrive
