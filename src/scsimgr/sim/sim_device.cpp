#include "scsimgr/sim/sim_device.h"

#include <algorithm>

#include "platform/clock.h"
#include "platform/wait.h"
#include "simdrive/drive.h"

namespace scsimgr::sim {

namespace {

simdrive::DataDirection DriveDirection(DataPhase phase) {
  switch (phase) {
    case DataPhase::ToDevice:
      return simdrive::DataDirection::ToDevice;
    case DataPhase::FromDevice:
      return simdrive::DataDirection::FromDevice;
    case DataPhase::None:
      break;
  }
  return simdrive::DataDirection::None;
}

// The drive works a request out the moment it is handed over (its data goes
// straight between the drive and the request's buffer) and knows how long the
// drive would take; the answer is held back until then. A hanging request is never
// answered. No thread is involved: the console's wait sleeps in Service until the
// answer is due or its own deadline comes.
class SimDevice final : public Device {
 public:
  explicit SimDevice(std::unique_ptr<simdrive::Drive> drive) : drive_(std::move(drive)) {}

  void Submit(const DeviceRequest& request) override {
    simdrive::Outcome outcome = drive_->Execute(request.lun, request.cdb, request.data, DriveDirection(request.phase));
    // A transfer shorter than the allocation is the drive's answer, not a bus error.
    // A drive with more data than the allocation holds goes on past its end, and
    // the host adapter reports the over-run as it stops the transfer there.
    const uint8_t hostStatus = outcome.overrun ? kDataOverrunStatus : kAdapterOkStatus;
    answer_ = DeviceAnswer{hostStatus, outcome.status, outcome.sense, outcome.senseLength, outcome.transferred};
    Hold(outcome.serviceMs, outcome.hangs);
  }

  void SubmitReset() override {
    drive_->ResetDevice();
    answer_ = DeviceAnswer{};
    Hold(0, false);
  }

  bool Service(uint64_t deadlineMs, DeviceAnswer& answer) override {
    if (!pending_) return false;
    platform::SleepUntilMs(hangs_ ? deadlineMs : std::min(deadlineMs, dueMs_));
    if (hangs_ || platform::MonotonicMs() < dueMs_) return false;
    pending_ = false;
    answer = answer_;
    return true;
  }

  // The drive has already done what it was asked; taking the request back only
  // drops the answer, as when a drive's status is lost on an aborted connection.
  void Abort() override { pending_ = false; }

  void BusReset() override { drive_->ResetDevice(); }

  std::string_view AdapterName() const override { return "SIMULATED BUS"; }

  std::optional<uint8_t> SelectionId() const override { return drive_->SelectionId(); }

 private:
  static constexpr uint8_t kAdapterOkStatus = 0x00;
  static constexpr uint8_t kDataOverrunStatus = 0x12;

  void Hold(uint32_t serviceMs, bool hangs) {
    pending_ = true;
    hangs_ = hangs;
    dueMs_ = platform::MonotonicMs() + serviceMs;
  }

  std::unique_ptr<simdrive::Drive> drive_;
  DeviceAnswer answer_;
  bool pending_ = false;
  bool hangs_ = false;
  uint64_t dueMs_ = 0;
};

}  // namespace

std::unique_ptr<Device> OpenSimDevice(const std::filesystem::path& dir, std::string& error) {
  // The drive's own times (spin-up, format) run on the console's clock, so that a
  // test clock moves both on together.
  std::unique_ptr<simdrive::Drive> drive = simdrive::Drive::Open(dir, error, [] { return platform::MonotonicMs(); });
  if (!drive) return nullptr;
  return std::make_unique<SimDevice>(std::move(drive));
}

}  // namespace scsimgr::sim
