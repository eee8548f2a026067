// What the console knows about the current target.
#pragma once
#include <array>
#include <cstdint>
#include <string>

struct ModelClass {
  char Class = 0;            // 'A'..'H', or 0 when the product is not of the family
  bool Recognised = false;   // any class A to H
  bool TPVariant = false;    // sixth character of the product identification T or P
  bool Is(char c) const { return Class == c; }
};

// The console's block numbers are 32-bit signed, and a count of blocks from block 0
// must be one too: block addresses go up to this one.
constexpr int32_t kLargestBlockAddress = 2147483646;

// The figures of the cylinder/head/sector layout that the drive's mode pages
// gave. A figure no page gave is unknown: the console neither shows it nor
// converts an address with it.
struct LayoutReported {
  bool cylinders = false, heads = false, sectors = false;
  bool All() const { return cylinders && heads && sectors; }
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
  int32_t MaxCylinder = 0, MaxHead = 0, MaxSector = 0, MaxBlock = 0;
  LayoutReported Layout;
  // The last block as READ CAPACITY gave it. MaxBlock is the same but for a drive
  // of more than 2^31 - 1 blocks, whose blocks beyond kLargestBlockAddress no
  // prompt reaches; DISKCOPY, which numbers nothing typed, copies them all.
  uint32_t LastBlock = 0;
  uint16_t BlockLength = 0;
  ModelClass Model;
  bool DriveTranslates = false;
  // Set while the sense report re-reads the capacity after a power-on or reset
  // condition, so that a failure of that re-read does not start another one.
  bool SenseRefreshActive = false;
};
