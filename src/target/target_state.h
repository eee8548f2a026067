// What the console knows about the current target.
#pragma once
#include <array>
#include <cstdint>
#include <string>

namespace target {

struct ModelClass {
  char Class = 0;            // 'A'..'H', or 0 when the product is not of the family
  bool Recognised = false;   // any class A to H
  bool TPVariant = false;    // sixth character of the product identification T or P
  bool Is(char c) const { return Class == c; }
};

// The figures of the cylinder/head/sector layout that the drive's mode pages
// gave. A figure no page gave is unknown: the console neither shows it nor
// converts an address with it.
struct LayoutReported {
  bool Cylinders = false, Heads = false, Sectors = false;
  bool All() const { return Cylinders && Heads && Sectors; }
};

struct TargetState {
  int16_t HostAdapter = 0;
  int16_t TargetId = -1;
  uint16_t Lun = 0;
  std::array<uint8_t, 255> InquiryData{};
  std::string VendorId, ProductId, Revision, SerialNumber, HdaNumber;
  uint32_t Cylinders = 0;
  uint16_t Heads = 0;
  uint16_t BytesPerSector = 0;
  uint32_t BytesPerTrack = 0;
  int32_t MaxCylinder = 0, MaxHead = 0, MaxSector = 0;
  LayoutReported Layout;
  // The last block as READ CAPACITY gave it: block numbers are 64-bit.
  int64_t MaxBlock = 0;
  uint16_t BlockLength = 0;
  // From READ CAPACITY(16), 0 otherwise: 2^exponent logical blocks make one
  // physical block, the first of which begins at the lowest aligned block.
  uint8_t PhysicalBlockExponent = 0;
  uint16_t LowestAlignedBlock = 0;
  ModelClass Model;
  bool DriveTranslates = false;
  // Set while the sense report re-reads the capacity after a power-on or reset
  // condition, so that a failure of that re-read does not start another one.
  bool SenseRefreshActive = false;
};

}  // namespace target
