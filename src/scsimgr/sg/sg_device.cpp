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
  SgDevice(std::string path, platform::Descriptor fd) : path_(std::move(path)), fd_(std::move(fd)) {}
  SgDevice(const SgDevice&) = delete;
  SgDevice& operator=(const SgDevice&) = delete;

  void Submit(const DeviceRequest& request) override {
    Begin();
    if (!Reopened()) return Finish(kSelectionTimeout);
    allocation_ = request.phase == DataPhase::None ? 0 : static_cast<uint32_t>(request.data.size());
    platform::SgCommand command{request.cdb, request.data, DriverDirection(request.phase), sense_,
                                kDriverTimeoutMs, ++packId_};
    int error = 0;
    if (!platform::SubmitSgCommand(fd_.get(), command, error)) Finish(RefusedStatus(error));
  }

  // The ASPI reset of the device: the sg driver's device reset, done when it returns.
  void SubmitReset() override {
    Begin();
    if (!Reopened()) return Finish(kSelectionTimeout);
    Finish(platform::ResetSg(fd_.get(), platform::SgReset::Device) ? kAdapterOk : kPhaseSequenceFailure);
  }

  bool Service(uint64_t deadlineMs, DeviceAnswer& answer) override {
    if (!pending_) return false;
    while (!done_) {
      short shown = platform::WaitForFd(fd_.get(), POLLIN, deadlineMs);
      if (shown == 0) return false;
      platform::SgOutcome outcome;
      int error = 0;
      if (platform::ReadSgOutcome(fd_.get(), outcome, error)) {
        if (outcome.packId == packId_) Complete(outcome);
      } else if (error != EAGAIN) {
        // The node failed under the command: the device went away, or the driver lost it.
        Finish(error == ENODEV || error == ENXIO ? kSelectionTimeout : kUnexpectedBusFree);
      }
    }
    answer = answer_;
    pending_ = false;
    return true;
  }

  void Abort() override {
    if (!pending_) return;
    if (!done_) fd_.Close();
    pending_ = false;
  }

  // The reset signal on the bus. A host adapter without a bus reset (virtio-scsi is
  // one) resets the target, or at least the device.
  void BusReset() override {
    if (!Reopened()) return;
    if (platform::ResetSg(fd_.get(), platform::SgReset::Bus)) return;
    if (platform::ResetSg(fd_.get(), platform::SgReset::Target)) return;
    platform::ResetSg(fd_.get(), platform::SgReset::Device);
  }

  // Queued commands are written to the node one after the other; the driver hands
  // their answers to read() as they complete, each known by its pack id.
  size_t QueueDepth() const override { return kQueueDepth; }

  void SubmitQueued(uint32_t tag, const DeviceRequest& request) override {
    Queued& queued = queued_.emplace_back();
    queued.tag = tag;
    if (!Reopened()) return Fail(queued, kSelectionTimeout);
    queued.allocation = request.phase == DataPhase::None ? 0 : static_cast<uint32_t>(request.data.size());
    queued.packId = ++packId_;
    platform::SgCommand command{request.cdb, request.data, DriverDirection(request.phase), queued.sense,
                                kDriverTimeoutMs, queued.packId};
    int error = 0;
    if (!platform::SubmitSgCommand(fd_.get(), command, error)) Fail(queued, RefusedStatus(error));
  }

  bool ServiceQueued(uint64_t deadlineMs, uint32_t& tag, DeviceAnswer& answer) override {
    for (;;) {
      auto done = std::find_if(queued_.begin(), queued_.end(), [](const Queued& q) { return q.done; });
      if (done != queued_.end()) {
        tag = done->tag;
        answer = done->answer;
        queued_.erase(done);
        return true;
      }
      if (queued_.empty() || platform::WaitForFd(fd_.get(), POLLIN, deadlineMs) == 0) return false;
      platform::SgOutcome outcome;
      int error = 0;
      if (platform::ReadSgOutcome(fd_.get(), outcome, error)) {
        auto queued = std::find_if(queued_.begin(), queued_.end(),
                                   [&](const Queued& q) { return !q.done && q.packId == outcome.packId; });
        if (queued != queued_.end()) {
          queued->answer = AnswerOf(outcome, queued->sense, queued->allocation);
          queued->done = true;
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
    auto queued = std::find_if(queued_.begin(), queued_.end(), [&](const Queued& q) { return q.tag == tag; });
    if (queued == queued_.end()) return;
    if (!queued->done) {
      fd_.Close();
      FailAllQueued(kUnexpectedBusFree);
    }
    queued_.erase(queued);
  }

  std::string_view AdapterName() const override { return "LINUX SG"; }

 private:
  void Begin() {
    pending_ = true;
    done_ = false;
    answer_ = DeviceAnswer{};
  }

  void Finish(uint8_t hostStatus) {
    answer_ = DeviceAnswer{};
    answer_.hostStatus = hostStatus;
    done_ = true;
  }

  // After an abort the node is opened again for the next request.
  bool Reopened() {
    if (fd_) return true;
    std::string error;
    fd_ = platform::OpenSgNode(path_, error);
    return fd_.IsOpen();
  }

  void Complete(const platform::SgOutcome& outcome) {
    answer_ = AnswerOf(outcome, sense_, allocation_);
    done_ = true;
  }

  static DeviceAnswer AnswerOf(const platform::SgOutcome& outcome, std::span<const uint8_t> sense,
                               uint32_t allocation) {
    DeviceAnswer answer;
    answer.hostStatus = WithOverrun(HostAdapterStatus(outcome.hostStatus, outcome.driverStatus), outcome.resid);
    answer.targetStatus = outcome.status;
    answer.senseLength = static_cast<uint8_t>(std::min<size_t>({outcome.senseWritten, sense.size(), answer.sense.size()}));
    std::copy_n(sense.begin(), answer.senseLength, answer.sense.begin());
    answer.transferred = TransferredBytes(allocation, outcome.resid);
    return answer;
  }

  // A queued command, from its hand-over until its answer is taken; the driver
  // writes its sense into its own buffer when the answer is read.
  struct Queued {
    uint32_t tag = 0;
    int32_t packId = 0;
    uint32_t allocation = 0;
    std::array<uint8_t, kMaxSenseLength> sense{};
    bool done = false;
    DeviceAnswer answer;
  };

  static void Fail(Queued& queued, uint8_t hostStatus) {
    queued.answer = DeviceAnswer{};
    queued.answer.hostStatus = hostStatus;
    queued.done = true;
  }

  void FailAllQueued(uint8_t hostStatus) {
    for (Queued& queued : queued_) {
      if (!queued.done) Fail(queued, hostStatus);
    }
  }

  const std::string path_;
  platform::Descriptor fd_;
  int32_t packId_ = 0;
  bool pending_ = false;
  bool done_ = false;
  uint32_t allocation_ = 0;
  DeviceAnswer answer_;
  // The driver writes the sense here when the answer is read.
  std::array<uint8_t, kMaxSenseLength> sense_{};
  // The queued commands (a list: the driver keeps pointers to their sense buffers).
  std::list<Queued> queued_;
};

}  // namespace

std::unique_ptr<Device> OpenSgDevice(const std::string& path, std::string& error) {
  platform::Descriptor fd = platform::OpenSgNode(path, error);
  if (!fd) return nullptr;
  return std::make_unique<SgDevice>(path, std::move(fd));
}

}  // namespace scsimgr::sg
