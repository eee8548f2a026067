// Faults a drive can be told to show, from the [faults] section of drive.ini.
#pragma once

#include <bitset>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace simdrive {

struct LbaRange {
  uint64_t First = 0;
  uint64_t Last = 0;
};

struct CheckFault {
  uint8_t Opcode = 0;
  uint8_t Key = 0;
  uint8_t Asc = 0;
  uint8_t Ascq = 0;
};

struct Faults {
  std::bitset<256> Hang;      // these opcodes never complete
  std::bitset<256> Busy;      // answered with BUSY
  std::bitset<256> Conflict;  // answered with RESERVATION CONFLICT
  std::bitset<256> Internal;  // the handler fails inside, as a firmware bug would
  std::vector<LbaRange> MediumErrors;  // unreadable blocks
  std::vector<CheckFault> Checks;      // CHECK CONDITION with this sense
  uint32_t SlowMs = 0;                 // added to every request's time
  uint32_t SpinupMs = 0;               // time from power or START to ready
  std::optional<uint64_t> ChaosSeed;   // every answer drawn from this seed

  bool Any() const;
  const CheckFault* CheckFor(uint8_t opcode) const;
  // The first unreadable block of first..first+count-1, if any.
  std::optional<uint64_t> FirstMediumError(uint64_t first, uint64_t count) const;
};

constexpr uint32_t kMaxFaultMs = 3600 * 1000;

// Applies one "key = value" of [faults]; false with the reason when the value is bad
// or the key is not a fault.
bool ApplyFault(std::string_view key, std::string_view value, Faults& faults, std::string& error);

// The [faults] lines that describe these faults, for drive.ini and the summary.
std::vector<std::string> DescribeFaults(const Faults& faults);

}  // namespace simdrive
