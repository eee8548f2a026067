// The drive's own logs, kept on its log track (here: in nvram) and returned by
// the vendor-unique ACCESS LOG command (F2h):
//   - access counters for every head and for the whole volume (area FFh):
//     blocks accessed, first-retry and multiple-retry counts;
//   - the data error log: one entry per block that needed retries or ECC to be
//     read (recovered) or could not be read at all (unrecovered), with a count
//     of repeats and the four device error bytes DERR, Stat, Stat1, Stat2;
//   - the hardware error log: one entry per fault of the mechanism or controller.
//
// Everything that reads the medium calls in here, so the logs fill from what
// really happens on the drive. Errors are written to nvram at once; the access
// counters, which change with every transfer, are written with the next error,
// the next ACCESS LOG, any other write of nvram and when the drive is closed.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace simdrive {

struct Target;
struct SenseError;

// What the drive notes about its logs between commands (not kept in nvram).
struct LogActivity {
  bool CountersChanged = false;  // counters differ from what nvram holds
};

// How a read error came out, for the data error log.
struct ReadErrorDetail {
  // A recovered error was corrected by the ECC (REC-E); false: by retries alone (REC-R).
  bool ByEcc = true;
  // The error lay in the sector's header (ID field) rather than its data field.
  bool InHeader = false;
  // Retries the drive spent on the block (counted in the head's retry counters).
  uint16_t Retries = 1;
  // DERR, Stat, Stat1, Stat2 as the drive reports them; absent: the generation's
  // usual bytes for a corrected or an unrecovered data error.
  std::optional<std::array<uint8_t, 4>> DeviceError = std::nullopt;
};

// Logs one read error at block `lba`: a new data error log entry, or one more on
// the count of the entry the block already has. Call it for every block whose
// read needed recovery (`recovered` true) or failed (`recovered` false), after
// deciding what the drive answers and before throwing the sense.
void RecordReadError(Target& t, uint64_t lba, bool recovered, const ReadErrorDetail& detail = {});

// Logs a fault of the mechanism or controller found while working at `lba`
// (FFFFFFFFh when no block was involved), with the sense the drive answers.
void RecordHardwareError(Target& t, uint64_t lba, const SenseError& error, uint8_t vendorStatus = 0);

// Counts `count` blocks accessed from `lba` on in the head and volume counters.
void CountBlocksAccessed(Target& t, uint64_t lba, uint64_t count);

// Empties the error logs and resets the counters (ACCESS LOG with the clear flag).
void ClearLogs(Target& t);

// The ACCESS LOG data: bytes 2-3 the log length L, then the entries (type, data
// length, data). With `physical`, error addresses are given as physical cylinder
// (2 bytes), head and sector instead of block numbers.
std::vector<uint8_t> EncodeAccessLog(const Target& t, bool physical);

// Writes the counters to nvram if they changed since the last write.
void FlushLogs(Target& t);

}  // namespace simdrive
