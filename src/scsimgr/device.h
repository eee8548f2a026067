// What a backend offers the manager: one device (a logical unit path at one HBA:ID)
// that takes one request at a time and completes it in the background.
//
// The manager hands a request over with Submit or SubmitReset and then calls Service
// until the device says the request completed; it never submits while a request is
// pending, and it takes a pending request back with Abort before the request block
// is used again. A backend that talks to a socket or a driver waits inside Service
// (poll with the deadline); the simulated drive knows at Submit when its answer is
// due and just sleeps until then.
#pragma once
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace scsimgr {

// Which way the data phase of a command really goes (not always what the console
// passes: WRITE BUFFER sends data although its builder says "no data").
enum class DataPhase : uint8_t { None = 0, ToDevice = 1, FromDevice = 2 };

struct DeviceRequest {
  uint8_t Lun = 0;
  std::span<const uint8_t> Cdb;
  // The transfer allocation: DataLength bytes of the registered buffer. Data to the
  // device may be read from it until the request completes or is aborted; data from
  // the device is in it when the request completes.
  std::span<uint8_t> Data;
  DataPhase Phase = DataPhase::None;
};

// The longest sense data a drive can return: 8 bytes of header and an additional
// length of at most 244.
constexpr size_t kMaxSenseLength = 252;

struct DeviceAnswer {
  uint8_t HostStatus = 0;     // host adapter status: 00h, or 11h .. 14h for a bus-level failure
  uint8_t TargetStatus = 0;   // the SCSI status byte
  std::array<uint8_t, kMaxSenseLength> Sense{};
  uint8_t SenseLength = 0;    // valid bytes of sense after CHECK CONDITION
  uint32_t Transferred = 0;   // bytes the data phase really moved

  // Keeps the first `length` bytes of a sense area a backend received (no more
  // than the area holds, nor than fit here).
  void SetSense(std::span<const uint8_t> area, size_t length) {
    SenseLength = static_cast<uint8_t>(std::min({length, area.size(), Sense.size()}));
    std::copy_n(area.begin(), SenseLength, Sense.begin());
  }
};

class Device {
 public:
  virtual ~Device() = default;

  virtual void Submit(const DeviceRequest& request) = 0;
  // The ASPI reset of this device, a request that completes through Service like any other.
  virtual void SubmitReset() = 0;
  // Blocks until the pending request completes or the monotonic deadline (platform::MonotonicMs)
  // passes. True, with the answer, when it completed; then nothing is pending any more.
  virtual bool Service(uint64_t deadlineMs, DeviceAnswer& answer) = 0;
  // Takes the pending request back; afterwards the device does not touch its data.
  virtual void Abort() = 0;
  // A reset signal on the device's bus: the device answers it as it would a hardware reset.
  virtual void BusReset() = 0;
  // How the host adapter inquiry names an adapter that reaches devices of this kind.
  virtual std::string_view AdapterName() const = 0;
  // The SCSI ID the device has set itself to (a drive told to move by a vendor
  // command answers there after its next reset); none: the ID the host adapter
  // table lists it at.
  virtual std::optional<uint8_t> SelectionId() const { return std::nullopt; }
  // Queued requests (the sweeps and the disk copy): several at once, each known by
  // the tag of the request slot it came from. QueueDepth says how many the device
  // takes at once; the manager holds the others back until one completes. A device
  // without a queue of its own takes one at a time through the calls above.
  virtual size_t QueueDepth() const { return 1; }
  virtual void SubmitQueued(uint32_t tag, const DeviceRequest& request) {
    OneTag_ = tag;
    Submit(request);
  }
  // Blocks until one of the queued requests completes or the deadline passes. True,
  // with its tag and answer, when one completed.
  virtual bool ServiceQueued(uint64_t deadlineMs, uint32_t& tag, DeviceAnswer& answer) {
    if (!Service(deadlineMs, answer)) return false;
    tag = OneTag_;
    return true;
  }
  // Moves the queued requests along without waiting: what was handed over goes
  // out to the device, and answers that came in are read and kept for
  // ServiceQueued. A device that sends each request as it is handed over and keeps
  // its answers until asked (the driver, the simulated drive) has nothing to do.
  virtual void ServiceNow() {}
  // Takes one queued request back; afterwards the device does not touch its data.
  virtual void AbortQueued(uint32_t /*tag*/) { Abort(); }
  // Lines for the user that the status of an answer cannot carry (why a login
  // failed, why a drive cannot save), each handed out once. A backend never prints:
  // the manager collects these and the console shows them.
  virtual std::vector<std::string> TakeNotices() { return {}; }

 private:
  uint32_t OneTag_ = 0;   // the tag of the one queued request of a device without a queue
};

// Opens the device a URI of the host adapter table names; null with the reason in error.
std::unique_ptr<Device> OpenDevice(std::string_view uri, std::string& error);
// What the manager opens its devices with: OpenDevice, or a test's own opener.
using DeviceOpener = std::function<std::unique_ptr<Device>(std::string_view uri, std::string& error)>;

}  // namespace scsimgr
