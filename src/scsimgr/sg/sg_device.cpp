#include "scsimgr/sg/sg_device.h"

#include <poll.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <list>

#include "platform/fd_wait.h"
#include "platform/sg_driver.h"
#include "scsimgr/request_block.h"
#include "scsimgr/sg/sg_status.h"

namespace scsimgr::sg {

namespace {

// The kernel aborts a command itself after this. The console's own time-outs are all
// shorter (the longest, MANAGE PRIMARY's, is an hour), so the kernel never cuts a
// command the console is still waiting for; a command the console gave up on is
// ended by the kernel at the latest then.
constexpr uint32_t kDriverTimeoutMs = 2 * 3600 * 1000;

// How many commands the driver keeps outstanding on one open node (its SG_MAX_QUEUE).
constexpr size_t kQueueDepth = 16;

platform::SgDirection DriverDirection(DataPhase phase) {
  switch (phase) {
    case DataPhase::ToDevice:
      return platform::SgDirection::ToDevice;
    case DataPhase::FromDevice:
      return platform::SgDirection::FromDevice;
    case DataPhase::None:
      break;
  }
  return platform::SgDirection::None;
}

// One sg node, one command at a time: write() hands it over, poll() waits for the
// answer until the console's deadline, read() takes it. With the driver's indirect
// I/O the data from the device and the sense reach the buffers only in that read(),
// which is what makes Abort safe: the node is closed, the kernel finishes the
// orphaned command on its own and drops what it brought back.
class SgDevice final : public Device {
 public:
  SgDevice(std::string path, platform::Descriptor fd) : Path_(std::move(path)), Fd_(std::move(fd)) {}
  SgDevice(const SgDevice&) = delete;
  SgDevice& operator=(const SgDevice&) = delete;

  void Submit(const DeviceRequest& request) override {
    Begin();
    if (!Reopened()) return Finish(kSelectionTimeout);
    Allocation_ = request.Phase == DataPhase::None ? 0 : static_cast<uint32_t>(request.Data.size());
    platform::SgCommand command{request.Cdb, request.Data, DriverDirection(request.Phase), Sense_,
                                kDriverTimeoutMs, ++PackId_};
    int error = 0;
    if (!platform::SubmitSgCommand(Fd_.Get(), command, error)) Finish(RefusedStatus(error));
  }

  // The ASPI reset of the device: the sg driver's device reset, done when it returns.
  void SubmitReset() override {
    Begin();
    if (!Reopened()) return Finish(kSelectionTimeout);
    Finish(platform::ResetSg(Fd_.Get(), platform::SgReset::Device) ? kAdapterOk : kPhaseSequenceFailure);
  }

  bool Service(uint64_t deadlineMs, DeviceAnswer& answer) override {
    if (!Pending_) return false;
    while (!Done_) {
      short shown = platform::WaitForFd(Fd_.Get(), POLLIN, deadlineMs);
      if (shown == 0) return false;
      platform::SgOutcome outcome;
      int error = 0;
      if (platform::ReadSgOutcome(Fd_.Get(), outcome, error)) {
        if (outcome.PackId == PackId_) Complete(outcome);
      } else if (error != EAGAIN) {
        // The node failed under the command: the device went away, or the driver lost it.
        Finish(error == ENODEV || error == ENXIO ? kSelectionTimeout : kUnexpectedBusFree);
      }
    }
    answer = Answer_;
    Pending_ = false;
    return true;
  }

  void Abort() override {
    if (!Pending_) return;
    if (!Done_) Fd_.Close();
    Pending_ = false;
  }

  // The reset signal on the bus. A host adapter without a bus reset (virtio-scsi is
  // one) resets the target, or at least the device.
  void BusReset() override {
    if (!Reopened()) return;
    if (platform::ResetSg(Fd_.Get(), platform::SgReset::Bus)) return;
    if (platform::ResetSg(Fd_.Get(), platform::SgReset::Target)) return;
    platform::ResetSg(Fd_.Get(), platform::SgReset::Device);
  }

  // Queued commands are written to the node one after the other; the driver hands
  // their answers to read() as they complete, each known by its pack id.
  size_t QueueDepth() const override { return kQueueDepth; }

  void SubmitQueued(uint32_t tag, const DeviceRequest& request) override {
    Queued& queued = Queued_.emplace_back();
    queued.Tag = tag;
    if (!Reopened()) return Fail(queued, kSelectionTimeout);
    queued.Allocation = request.Phase == DataPhase::None ? 0 : static_cast<uint32_t>(request.Data.size());
    queued.PackId = ++PackId_;
    platform::SgCommand command{request.Cdb, request.Data, DriverDirection(request.Phase), queued.Sense,
                                kDriverTimeoutMs, queued.PackId};
    int error = 0;
    if (!platform::SubmitSgCommand(Fd_.Get(), command, error)) Fail(queued, RefusedStatus(error));
  }

  bool ServiceQueued(uint64_t deadlineMs, uint32_t& tag, DeviceAnswer& answer) override {
    for (;;) {
      auto done = std::find_if(Queued_.begin(), Queued_.end(), [](const Queued& q) { return q.Done; });
      if (done != Queued_.end()) {
        tag = done->Tag;
        answer = done->Answer;
        Queued_.erase(done);
        return true;
      }
      if (Queued_.empty() || platform::WaitForFd(Fd_.Get(), POLLIN, deadlineMs) == 0) return false;
      platform::SgOutcome outcome;
      int error = 0;
      if (platform::ReadSgOutcome(Fd_.Get(), outcome, error)) {
        auto queued = std::find_if(Queued_.begin(), Queued_.end(),
                                   [&](const Queued& q) { return !q.Done && q.PackId == outcome.PackId; });
        if (queued != Queued_.end()) {
          queued->Answer = AnswerOf(outcome, queued->Sense, queued->Allocation);
          queued->Done = true;
        }
      } else if (error != EAGAIN) {
        FailAllQueued(error == ENODEV || error == ENXIO ? kSelectionTimeout : kUnexpectedBusFree);
      }
    }
  }

  // The driver cannot take one command of several back, and an answer left unread
  // would later be copied into a buffer that serves another request by then: the
  // node is closed, which ends every command on it. The others answer as if the
  // bus had gone free under them; the node is opened again for the next request.
  void AbortQueued(uint32_t tag) override {
    auto queued = std::find_if(Queued_.begin(), Queued_.end(), [&](const Queued& q) { return q.Tag == tag; });
    if (queued == Queued_.end()) return;
    if (!queued->Done) {
      Fd_.Close();
      FailAllQueued(kUnexpectedBusFree);
    }
    Queued_.erase(queued);
  }

  std::string_view AdapterName() const override { return "LINUX SG"; }

 private:
  void Begin() {
    Pending_ = true;
    Done_ = false;
    Answer_ = DeviceAnswer{};
  }

  void Finish(uint8_t hostStatus) {
    Answer_ = DeviceAnswer{};
    Answer_.HostStatus = hostStatus;
    Done_ = true;
  }

  // After an abort the node is opened again for the next request.
  bool Reopened() {
    if (Fd_) return true;
    std::string error;
    Fd_ = platform::OpenSgNode(Path_, error);
    return Fd_.IsOpen();
  }

  void Complete(const platform::SgOutcome& outcome) {
    Answer_ = AnswerOf(outcome, Sense_, Allocation_);
    Done_ = true;
  }

  static DeviceAnswer AnswerOf(const platform::SgOutcome& outcome, std::span<const uint8_t> sense,
                               uint32_t allocation) {
    DeviceAnswer answer;
    answer.HostStatus = WithOverrun(HostAdapterStatus(outcome.HostStatus, outcome.DriverStatus), outcome.Resid);
    answer.TargetStatus = outcome.Status;
    answer.SetSense(sense, outcome.SenseWritten);
    answer.Transferred = TransferredBytes(allocation, outcome.Resid);
    return answer;
  }

  // A queued command, from its hand-over until its answer is taken; the driver
  // writes its sense into its own buffer when the answer is read.
  struct Queued {
    uint32_t Tag = 0;
    int32_t PackId = 0;
    uint32_t Allocation = 0;
    std::array<uint8_t, kMaxSenseLength> Sense{};
    bool Done = false;
    DeviceAnswer Answer;
  };

  static void Fail(Queued& queued, uint8_t hostStatus) {
    queued.Answer = DeviceAnswer{};
    queued.Answer.HostStatus = hostStatus;
    queued.Done = true;
  }

  void FailAllQueued(uint8_t hostStatus) {
    for (Queued& queued : Queued_) {
      if (!queued.Done) Fail(queued, hostStatus);
    }
  }

  const std::string Path_;
  platform::Descriptor Fd_;
  int32_t PackId_ = 0;
  bool Pending_ = false;
  bool Done_ = false;
  uint32_t Allocation_ = 0;
  DeviceAnswer Answer_;
  // The driver writes the sense here when the answer is read.
  std::array<uint8_t, kMaxSenseLength> Sense_{};
  // The queued commands (a list: the driver keeps pointers to their sense buffers).
  std::list<Queued> Queued_;
};

}  // namespace

std::unique_ptr<Device> OpenSgDevice(const std::string& path, std::string& error) {
  platform::Descriptor fd = platform::OpenSgNode(path, error);
  if (!fd) return nullptr;
  return std::make_unique<SgDevice>(path, std::move(fd));
}

}  // namespace scsimgr::sg
