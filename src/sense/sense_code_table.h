// The additional sense codes the console has names for: one row per ASC/ASCQ pair,
// and the ranges of pairs that are assigned as a whole.
#pragma once
#include <cstdint>
#include <span>

namespace sense {

// Whose wording a row carries. The drive family's own texts are the ones the bench
// has always shown; the rest are the names of the SCSI standard's list.
enum class SenseCodeSource : uint8_t { Family, Standard };

struct SenseCodeRow {
  uint8_t Asc, Ascq;
  SenseCodeSource Source;
  const char* Text;
};

// A block of pairs named by one text. "{asc}" and "{ascq}" in the text stand for
// the two bytes in hexadecimal, as HexByte writes them.
struct SenseCodeRange {
  uint8_t AscFirst, AscLast, AscqFirst, AscqLast;
  const char* Text;
};

// The order of the rows: ASC, then ASCQ.
constexpr unsigned SenseCodeKey(uint8_t asc, uint8_t ascq) { return unsigned{asc} << 8 | ascq; }

// Sorted by SenseCodeKey, one row per pair.
std::span<const SenseCodeRow> SenseCodeRows();
// The families the standard assigns (task tags, algorithm ids).
std::span<const SenseCodeRange> AssignedSenseCodeRanges();
// What is left: the vendor-specific halves of either byte, and then every other pair.
std::span<const SenseCodeRange> UnassignedSenseCodeRanges();

}  // namespace sense
