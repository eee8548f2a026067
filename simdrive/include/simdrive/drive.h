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

namespace simdrive {

enum class DataDirection { None, ToDevice, FromDevice };

struct Outcome {
  uint8_t status = 0;                // SCSI status byte: 00 GOOD, 02 CHECK CONDITION, 08 BUSY, 18 RESERVATION CONFLICT
  std::array<uint8_t, 64> sense{};   // sense data (fixed 70h, or descriptor 72h) when status is CHECK CONDITION
  uint8_t senseLength = 0;           // valid bytes of sense (8 + additional length: 18, 22 or 28 by generation; at most 64)
  uint32_t transferred = 0;          // bytes actually moved to/from the caller's buffer
  uint32_t serviceMs = 0;            // modelled time until the request completes (seek, transfer, spin-up, slow_ms)
  bool hangs = false;                // the request never completes (fault "hang")
};

struct CreateOptions {
  std::string productId = "ZQ2085S";   // up to 16 characters; the first four pick the model class
  std::string vendorId = "ZENQUIST";   // up to 8 characters
  uint32_t blocks = 0;                 // 0: the full capacity of the model's native geometry
  uint16_t blockLength = 512;          // even, 256 to 4096
  std::string serial;                  // exactly 10 characters; empty: made up from the product and directory
};

// Milliseconds of a monotonic clock. The drive reads it only while something is timed
// (a spindle coming up to speed).
using ClockFunction = std::function<uint64_t()>;

class Drive {
 public:
  // Opens an existing drive directory; false + error text when it is missing or unreadable.
  static std::unique_ptr<Drive> Open(const std::filesystem::path& dir, std::string& error);
  // The same with another clock (tests drive spin-up time with it).
  static std::unique_ptr<Drive> Open(const std::filesystem::path& dir, std::string& error, ClockFunction clock);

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
  ~Drive();

 private:
  struct State;
  explicit Drive(std::unique_ptr<State> state);
  std::unique_ptr<State> state_;
};

bool CreateDrive(const std::filesystem::path& dir, const CreateOptions& options, std::string& error);

}  // namespace simdrive
