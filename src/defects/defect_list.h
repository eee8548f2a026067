// Defect lists in physical sector format (format code 5), as FORMAT UNIT and
// MANAGE PRIMARY send them and READ DEFECT DATA returns them, and the defect
// list files READ DEFECT LIST writes and MANAGE PRIMARY reads.
//
// A list: bytes 0-1 flags, bytes 2-3 the list length (8 bytes a defect), then the
// defects: cylinder (3 bytes), head (1), sector (4; FFFFFFFFh the whole track).
// A file: three lines a defect, cylinder, head and sector in signed decimal
// (the whole track as -1), each line ended by CR LF; no header, no count.
#pragma once
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace defects {

constexpr uint8_t kPhysicalSectorFormat = 5;
constexpr size_t kDefectListHeader = 4;
constexpr size_t kDefectEntryLength = 8;
// The 16-bit list length of 8-byte entries, in a 64 KiB buffer.
constexpr size_t kMaxDefects = 8191;
constexpr uint32_t kWholeTrack = 0xFFFFFFFF;

struct Defect {
  uint32_t Cylinder = 0;
  uint32_t Head = 0;
  uint32_t Sector = 0;
};

// The list being built at the start of a buffer: the next entry goes to offset
// 4 + 8 x entries.
class DefectListBuilder {
 public:
  explicit DefectListBuilder(std::span<uint8_t> buffer) : Buffer_(buffer) {}
  // False, and nothing written, when the list is full.
  bool Append(const Defect& defect);
  // Bytes 0 and 1 zero, bytes 2 and 3 the entries' length.
  void WriteHeader();
  size_t Count() const { return Count_; }
  uint32_t TransferLength() const { return static_cast<uint32_t>(kDefectListHeader + kDefectEntryLength * Count_); }

 private:
  std::span<uint8_t> Buffer_;
  size_t Count_ = 0;
};

// The defect at a byte offset of a list (entries are read, never past the data).
Defect DefectAt(std::span<const uint8_t> list, size_t offset);

// The three lines of a defect in a file.
std::string DefectFileLines(const Defect& defect);

// Reads the defects of a file's lines, in order. False, with a message naming
// the line at fault, for a line without a number, a number out of range, a
// defect without its three lines, or more defects than a list holds.
bool ParseDefectFile(const std::vector<std::string>& lines, const std::string& name, std::vector<Defect>& defects,
                     std::string& error);

}  // namespace defects
