#include "scsimgr/sim/sim_device.h"

#include <algorithm>
#include <utility>

#include "platform/clock.h"
#include "platform/wait.h"
#include "scsimgr/request_block.h"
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

// The drive's own times (spin-up, format) run on the console's clock, so that a
// test clock moves both on together.
std::unique_ptr<simdrive::Drive> OpenDrive(const std::filesystem::path& dir, std::string& error,
                                           simdrive::OpenRefusal& refusal) {
  return simdrive::Drive::Open(dir, error, [] { return platform::MonotonicMs(); }, refusal);
}

// The drive works a request out the moment it is handed over (its data goes
// straight between the drive and the request's buffer) and knows how long the
// drive would take; the answer is held back until then. A hanging request is never
// answered. No thread is involved: the console's wait sleeps in Service until the
// answer is due or its own deadline comes.
//
// A drive directory another process owns is a drive busy with another initiator:
// every request is answered with BUSY status, and the user is told once who owns
// it. BUSY and not a selection time-out, because the drive is there (the scan and
// the user should not take the slot for empty) and because it is the status that
// asks to try again: each request tries to take the drive over, and the first one
// after its owner lets go finds it, as it is then on disk.
class SimDevice final : public Device {
 public:
  SimDevice(std::filesystem::path dir, std::unique_ptr<simdrive::Drive> drive)
      : dir_(std::move(dir)), drive_(std::move(drive)) {}

  void Submit(const DeviceRequest& request) override {
    if (!Available()) return AnswerUnavailable();
    simdrive::Outcome outcome = drive_->Execute(request.lun, request.cdb, request.data, DriveDirection(request.phase));
    // A transfer shorter than the allocation is the drive's answer, not a bus error.
    // A drive with more data than the allocation holds goes on past its end, and
    // the host adapter reports the over-run as it stops the transfer there.
    const uint8_t hostStatus = outcome.overrun ? kDataOverrun : kAdapterOk;
    answer_ = DeviceAnswer{hostStatus, outcome.status, {}, 0, outcome.transferred};
    const size_t senseLength = std::min({size_t{outcome.senseLength}, outcome.sense.size(), answer_.sense.size()});
    std::copy_n(outcome.sense.begin(), senseLength, answer_.sense.begin());
    answer_.senseLength = static_cast<uint8_t>(senseLength);
    Hold(outcome.serviceMs, outcome.hangs);
  }

  void SubmitReset() override {
    if (!Available()) return AnswerUnavailable();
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

  void BusReset() override {
    if (drive_) drive_->ResetDevice();
  }

  std::string_view AdapterName() const override { return "SIMULATED BUS"; }

  std::optional<uint8_t> SelectionId() const override { return drive_ ? drive_->SelectionId() : std::nullopt; }

  std::vector<std::string> TakeNotices() override {
    std::vector<std::string> notices = std::exchange(notices_, {});
    if (drive_) {
      for (std::string& text : drive_->TakeNotices()) notices.push_back(std::move(text));
    }
    return notices;
  }

 private:
  // The drive, opened now if its owner has let it go.
  bool Available() {
    if (drive_) return true;
    std::string error;
    simdrive::OpenRefusal refusal;
    drive_ = OpenDrive(dir_, error, refusal);
    if (drive_) return true;
    // Told once per reason: the same refusal on every request of a scan would bury the report.
    if (error != refusedFor_) notices_.push_back("drive " + error);
    refusedFor_ = error;
    busy_ = refusal.inUse;
    return false;
  }

  // Busy while another process owns the drive; a directory that stopped being a
  // drive meanwhile answers no more than an empty slot.
  void AnswerUnavailable() {
    answer_ = DeviceAnswer{};
    if (busy_) {
      answer_.targetStatus = protocol::status::kBusy;
    } else {
      answer_.hostStatus = kSelectionTimeout;
    }
    Hold(0, false);
  }

  void Hold(uint32_t serviceMs, bool hangs) {
    pending_ = true;
    hangs_ = hangs;
    dueMs_ = platform::MonotonicMs() + serviceMs;
  }

  const std::filesystem::path dir_;
  std::unique_ptr<simdrive::Drive> drive_;
  std::vector<std::string> notices_;
  std::string refusedFor_;
  bool busy_ = false;
  DeviceAnswer answer_;
  bool pending_ = false;
  bool hangs_ = false;
  uint64_t dueMs_ = 0;
};

}  // namespace

std::unique_ptr<Device> OpenSimDevice(const std::filesystem::path& dir, std::string& error) {
  simdrive::OpenRefusal refusal;
  std::unique_ptr<simdrive::Drive> drive = OpenDrive(dir, error, refusal);
  // A drive in use elsewhere is on the bus all the same; its requests find it busy.
  if (!drive && !refusal.inUse) return nullptr;
  return std::make_unique<SimDevice>(dir, std::move(drive));
}

}  // namespace scsimgr::sim
