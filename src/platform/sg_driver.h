// The Linux SCSI generic driver (sg): a device node that takes a SCSI command with
// write(), hands its answer to read() once it is done (so a caller waits with poll
// rather than blocking in an ioctl), and resets the device, the target or the bus.
#pragma once
#include <cstdint>
#include <span>
#include <string>

#include "platform/descriptor.h"

namespace platform {

enum class SgDirection { None, ToDevice, FromDevice };

struct SgCommand {
  std::span<const uint8_t> Cdb;
  std::span<uint8_t> Data;       // data to the device is taken at submission; data from it is
                                 // copied here when the answer is read, and only then
  SgDirection Direction = SgDirection::None;
  std::span<uint8_t> Sense;      // where the sense data goes, also when the answer is read
  uint32_t TimeoutMs = 0;        // after this the kernel aborts the command itself
  int32_t PackId = 0;
};

struct SgOutcome {
  int32_t PackId = 0;
  uint8_t Status = 0;            // the SCSI status byte
  uint16_t HostStatus = 0;       // the low-level driver's DID_ code
  uint16_t DriverStatus = 0;     // the SCSI midlayer's DRIVER_ code
  uint8_t SenseWritten = 0;
  int32_t Resid = 0;             // bytes of the transfer that did not move
};

enum class SgReset { Device, Target, Bus };

// Opens the sg node a path names: /dev/sgN itself, or the node of the disk /dev/sdX
// (found through sysfs). -1 with the reason in error when there is none or it is not
// a SCSI generic device.
Descriptor OpenSgNode(const std::string& path, std::string& error);
// Hands a command to the driver; false with the errno value when it refuses it.
bool SubmitSgCommand(int fd, const SgCommand& command, int& error);
// The answer of a command that is done; false with the errno value (EAGAIN: none yet).
bool ReadSgOutcome(int fd, SgOutcome& outcome, int& error);
bool ResetSg(int fd, SgReset kind);

}  // namespace platform
