#include "scsimgr/sim/sim_device.h"

#include <algorithm>
#include <deque>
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
//
// Queued requests are worked out as they are handed over too, and answered in the
// order they came, one after the other: each one's time starts when the one before
// it ends (or when it is handed over, if the drive is idle by then). The drive has
// one actuator, so a queue saves the host's turn-around between commands and not
// the drive's own time; and a serial model keeps the answers in order, the same
// on every run and on the test clock. A hanging request holds up nothing behind it.
class SimDevice final : public Device {
 public:
  SimDevice(std::filesystem::path dir, std::unique_ptr<simdrive::Drive> drive)
      : Dir_(std::move(dir)), Drive_(std::move(drive)) {}

  void Submit(const DeviceRequest& request) override {
    Held_ = Work(request);
    Hold(Held_, platform::MonotonicMs());
    Pending_ = true;
  }

  void SubmitReset() override {
    Held_ = Held{};
    if (Available()) {
      Drive_->ResetDevice();
    } else {
      Held_.Answer = UnavailableAnswer();
    }
    Hold(Held_, platform::MonotonicMs());
    Pending_ = true;
  }

  bool Service(uint64_t deadlineMs, DeviceAnswer& answer) override {
    if (!Pending_ || !WaitFor(Held_, deadlineMs)) return false;
    Pending_ = false;
    answer = Held_.Answer;
    return true;
  }

  // The drive has already done what it was asked; taking the request back only
  // drops the answer, as when a drive's status is lost on an aborted connection.
  void Abort() override { Pending_ = false; }

  size_t QueueDepth() const override { return kQueueDepth; }

  void SubmitQueued(uint32_t tag, const DeviceRequest& request) override {
    Held held = Work(request);
    held.Tag = tag;
    Hold(held, std::max(platform::MonotonicMs(), QueueFreeMs_));
    if (!held.Hangs) QueueFreeMs_ = held.DueMs;
    Queue_.push_back(held);
  }

  bool ServiceQueued(uint64_t deadlineMs, uint32_t& tag, DeviceAnswer& answer) override {
    auto next = std::find_if(Queue_.begin(), Queue_.end(), [](const Held& h) { return !h.Hangs; });
    if (next == Queue_.end()) {
      platform::SleepUntilMs(deadlineMs);
      return false;
    }
    if (!WaitFor(*next, deadlineMs)) return false;
    tag = next->Tag;
    answer = next->Answer;
    Queue_.erase(next);
    return true;
  }

  void AbortQueued(uint32_t tag) override {
    std::erase_if(Queue_, [&](const Held& h) { return h.Tag == tag; });
  }

  void BusReset() override {
    if (Drive_) Drive_->ResetDevice();
  }

  std::string_view AdapterName() const override { return "SIMULATED BUS"; }

  std::optional<uint8_t> SelectionId() const override { return Drive_ ? Drive_->SelectionId() : std::nullopt; }

  std::vector<std::string> TakeNotices() override {
    std::vector<std::string> notices = std::exchange(Notices_, {});
    if (Drive_) {
      for (std::string& text : Drive_->TakeNotices()) notices.push_back(std::move(text));
    }
    return notices;
  }

 private:
  // The drive, opened now if its owner has let it go.
  bool Available() {
    if (Drive_) return true;
    std::string error;
    simdrive::OpenRefusal refusal;
    Drive_ = OpenDrive(Dir_, error, refusal);
    if (Drive_) return true;
    // Told once per reason: the same refusal on every request of a scan would bury the report.
    if (error != RefusedFor_) Notices_.push_back("drive " + error);
    RefusedFor_ = error;
    Busy_ = refusal.InUse;
    return false;
  }

  // An answer the drive has worked out, held back until it is due.
  struct Held {
    DeviceAnswer Answer;
    uint32_t ServiceMs = 0;
    bool Hangs = false;
    uint64_t DueMs = 0;
    uint32_t Tag = 0;
  };

  // The drive does what the request asks, now.
  Held Work(const DeviceRequest& request) {
    Held held;
    if (!Available()) {
      held.Answer = UnavailableAnswer();
      return held;
    }
    simdrive::Outcome outcome = Drive_->Execute(request.Lun, request.Cdb, request.Data, DriveDirection(request.Phase));
    // A transfer shorter than the allocation is the drive's answer, not a bus error.
    // A drive with more data than the allocation holds goes on past its end, and
    // the host adapter reports the over-run as it stops the transfer there.
    const uint8_t hostStatus = outcome.Overrun ? kDataOverrun : kAdapterOk;
    held.Answer = DeviceAnswer{hostStatus, outcome.Status, {}, 0, outcome.Transferred};
    held.Answer.SetSense(outcome.Sense, outcome.SenseLength);
    held.ServiceMs = outcome.ServiceMs;
    held.Hangs = outcome.Hangs;
    return held;
  }

  // Busy while another process owns the drive; a directory that stopped being a
  // drive meanwhile answers no more than an empty slot.
  DeviceAnswer UnavailableAnswer() const {
    DeviceAnswer answer;
    if (Busy_) {
      answer.TargetStatus = protocol::status::kBusy;
    } else {
      answer.HostStatus = kSelectionTimeout;
    }
    return answer;
  }

  static void Hold(Held& held, uint64_t startMs) { held.DueMs = startMs + held.ServiceMs; }

  // Sleeps until the answer is due or the deadline comes; true when it is due.
  static bool WaitFor(const Held& held, uint64_t deadlineMs) {
    platform::SleepUntilMs(held.Hangs ? deadlineMs : std::min(deadlineMs, held.DueMs));
    return !held.Hangs && platform::MonotonicMs() >= held.DueMs;
  }

  const std::filesystem::path Dir_;
  std::unique_ptr<simdrive::Drive> Drive_;
  std::vector<std::string> Notices_;
  std::string RefusedFor_;
  bool Busy_ = false;
  Held Held_;
  bool Pending_ = false;
  // The queued requests, in the order they came, and when the last of them is done.
  static constexpr size_t kQueueDepth = 64;
  std::deque<Held> Queue_;
  uint64_t QueueFreeMs_ = 0;
};

}  // namespace

std::unique_ptr<Device> OpenSimDevice(const std::filesystem::path& dir, std::string& error) {
  simdrive::OpenRefusal refusal;
  std::unique_ptr<simdrive::Drive> drive = OpenDrive(dir, error, refusal);
  // A drive in use elsewhere is on the bus all the same; its requests find it busy.
  if (!drive && !refusal.InUse) return nullptr;
  return std::make_unique<SimDevice>(dir, std::move(drive));
}

}  // namespace scsimgr::sim
