// The simulated drive family: one drive kept in a directory, answering CDBs.
//
// A drive directory holds drive.ini (model, geometry, faults; edited by people),
// media.img (the recorded blocks, a sparse file) and nvram (what the drive keeps
// across power cycles). Execute() runs one command the way a drive of the family
// would and reports what a host adapter would see.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace simdrive {

enum class DataDirection { None, ToDevice, FromDevice };

struct Outcome {
  uint8_t Status = 0;                // SCSI status byte: 00 GOOD, 02 CHECK CONDITION, 08 BUSY, 18 RESERVATION CONFLICT
  std::array<uint8_t, 64> Sense{};   // sense data (fixed 70h, or descriptor 72h) when status is CHECK CONDITION
  uint8_t SenseLength = 0;           // valid bytes of sense (8 + additional length: 18, 22 or 28 by generation; at most 64)
  uint32_t Transferred = 0;          // bytes actually moved to/from the caller's buffer
  uint32_t ServiceMs = 0;            // modelled time until the request completes (seek, transfer, spin-up, slow_ms)
  bool Hangs = false;                // the request never completes (fault "hang")
  bool Overrun = false;              // the drive had more data to send than the caller's buffer took
};

struct CreateOptions {
  std::string ProductId = "ZQ2085S";   // up to 16 characters; the first four pick the model class
  std::string VendorId = "ZENQUIST";   // up to 8 characters
  uint64_t Blocks = 0;                 // 0: the model's full capacity
  uint16_t BlockLength = 0;            // even, 256 to 4096; 0: the model's own (512, 4096 for a 4Kn drive)
  std::string Serial;                  // exactly 10 characters; empty: made up from the product and directory
};

// Milliseconds of a monotonic clock. The drive reads it only while something is timed
// (a spindle coming up to speed).
using ClockFunction = std::function<uint64_t()>;

// Why Open gave no drive, for a caller that tells a drive in use from a broken one.
struct OpenRefusal {
  bool InUse = false;   // another process owns the directory
  long Owner = 0;       // its process id; 0 when it cannot be told
};

class Drive {
 public:
  // Opens an existing drive directory; false + error text when it is missing or unreadable.
  static std::unique_ptr<Drive> Open(const std::filesystem::path& dir, std::string& error);
  // The same with another clock (tests drive spin-up time with it).
  static std::unique_ptr<Drive> Open(const std::filesystem::path& dir, std::string& error, ClockFunction clock);
  // A drive directory belongs to one process at a time, from Open until the drive
  // is destroyed (an advisory lock on DIR/lock); opening one another process owns
  // fails with refusal.inUse set.
  static std::unique_ptr<Drive> Open(const std::filesystem::path& dir, std::string& error, ClockFunction clock,
                                     OpenRefusal& refusal);

  // Runs one CDB. data is the caller's buffer (dataLength = the transfer allocation); the drive reads
  // or writes at most dataLength bytes and never outside it, whatever the CDB says. The data phase
  // follows the command itself; dir is what the initiator expected and is not relied on.
  Outcome Execute(uint8_t lun, std::span<const uint8_t> cdb, std::span<uint8_t> data, DataDirection dir);

  void ResetDevice();   // device or bus reset: pending unit attention (29h) for the next command, reservation released
  // The SCSI ID the drive's own memory makes it answer at (CHANGE ID with the mode
  // bit, in effect from the next power on or reset); none: where its jumpers put
  // it, which is where the host adapter table lists it.
  std::optional<uint8_t> SelectionId() const;
  std::string Summary() const;  // what `drvbench-sim show` prints
  // Lines for the user about the drive's own troubles (its memory cannot be saved),
  // each given once; the commands that met them were answered as the drive would.
  std::vector<std::string> TakeNotices();
  ~Drive();

 private:
  struct State;
  explicit Drive(std::unique_ptr<State> state);
  std::unique_ptr<State> State_;
};

bool CreateDrive(const std::filesystem::path& dir, const CreateOptions& options, std::string& error);
// Makes a drive in dir unless it holds one already. Processes that do so at once
// take turns on a lock of the directory above it: the drive is made once, and none
// of them sees it half made.
bool MakeDriveOnce(const std::filesystem::path& dir, const CreateOptions& options, std::string& error);

}  // namespace simdrive
