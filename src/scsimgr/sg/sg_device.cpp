#include "scsimgr/sg/sg_device.h"

#include <poll.h>

#include <algorithm>
#include <array>
#include <cerrno>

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
    answer_ = DeviceAnswer{};
    answer_.hostStatus = WithOverrun(HostAdapterStatus(outcome.hostStatus, outcome.driverStatus), outcome.resid);
    answer_.targetStatus = outcome.status;
    answer_.senseLength = static_cast<uint8_t>(std::min<size_t>(outcome.senseWritten, sense_.size()));
    std::copy_n(sense_.begin(), answer_.senseLength, answer_.sense.begin());
    answer_.transferred = TransferredBytes(allocation_, outcome.resid);
    done_ = true;
  }

  const std::string path_;
  platform::Descriptor fd_;
  int32_t packId_ = 0;
  bool pending_ = false;
  bool done_ = false;
  uint32_t allocation_ = 0;
  DeviceAnswer answer_;
  // The driver writes the sense here when the answer is read.
  std::array<uint8_t, 64> sense_{};
};

}  // namespace

std::unique_ptr<Device> OpenSgDevice(const std::string& path, std::string& error) {
  platform::Descriptor fd = platform::OpenSgNode(path, error);
  if (!fd) return nullptr;
  return std::make_unique<SgDevice>(path, std::move(fd));
}

}  // namespace scsimgr::sg
