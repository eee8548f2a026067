// The console's side of the SCSI manager: opening it, filling the request block,
// handing it over and waiting for it.
#include "transport/aspi.h"

#include <algorithm>

#include "bench.h"
#include "platform/clock.h"
#include "scsimgr/manager.h"
#include "transport/data_phase.h"
#include "transport/request_clock.h"
#include "transport/request_queue.h"

namespace transport {

namespace {

using scsimgr::RequestBlock;
namespace srb = scsimgr::srb;

// The wait of the host adapter inquiry and of the device reset.
constexpr int32_t kServiceTimeoutSeconds = 10;

uint8_t RequestStatus(const RequestBlock& block) {
  // The manager writes the status byte last; it is read afresh on every look.
  return *static_cast<const volatile uint8_t*>(&block[srb::kStatus]);
}

// A request still pending is one that timed out or was never waited for: it is
// taken back before its block is cleared for the next one.
void ClearRequestBlock(TransportState& t) {
  if (t.Manager && t.Manager->Pending()) t.Manager->Abort();
  t.RequestBlock.fill(0);
}

void WriteAddress(drvbench::Bench& bench, uint8_t command) {
  RequestBlock& block = bench.Transport.RequestBlock;
  block[srb::kCommand] = command;
  block[srb::kAdapter] = static_cast<uint8_t>(bench.Target.HostAdapter);
  if (command == scsimgr::kInquireAdapter) return;
  block[srb::kTarget] = static_cast<uint8_t>(bench.Target.TargetId);
  block[srb::kLun] = static_cast<uint8_t>(bench.Target.Lun);
}

// Hands the block to the manager. Without one no adapter answers.
void CallAspi(TransportState& t, scsimgr::DataPhase phase) {
  if (!t.Manager) {
    t.RequestBlock[srb::kStatus] = scsimgr::kInvalidAdapter;
    return;
  }
  t.Manager->Call(t.RequestBlock, phase);
}

}  // namespace

// What the manager's devices had to say about the request (why a login failed, why
// a drive cannot save its memory, who owns a busy drive) is shown once the request
// is done, after its status line and before the command reports its failure. The
// devices only collect these lines; printing them is the console's business.
void ShowManagerNotices(drvbench::Bench& bench) {
  if (!bench.Transport.Manager) return;
  for (scsimgr::Notice& notice : bench.Transport.Manager->TakeNotices()) {
    const bool onConsole = notice.Channel == scsimgr::Notice::Channel::Console;
    TellUser(bench, {onConsole ? TransportEvent::Kind::DeviceSaid : TransportEvent::Kind::DeviceError, 0,
                     std::move(notice.Text)});
  }
}

namespace {

// Milliseconds until the whole-second clock reading can next change.
uint32_t MsToNextSecond(const platform::LocalTime& now) {
  return static_cast<uint32_t>(100 - std::clamp(now.Hundredths, 0, 99)) * 10;
}

std::string IdentityText(const RequestBlock& block, size_t position) {
  return std::string(block.begin() + static_cast<std::ptrdiff_t>(position),
                     block.begin() + static_cast<std::ptrdiff_t>(position + srb::kIdentityLength));
}

}  // namespace

bool OpenAspiManager(drvbench::Bench& bench) {
  std::string notice, error;
  std::span<uint8_t> buffer(bench.DataBuffer.get(), drvbench::kDataBufferSize);
  scsimgr::Settings settings = scsimgr::SettingsFromEnvironment();
  settings.OpenDevice = bench.OpenDevice;
  std::unique_ptr<scsimgr::Manager> manager = scsimgr::Manager::Open(settings, buffer, notice, error);
  if (!manager) {
    TellUser(bench, {TransportEvent::Kind::ManagerUnusable, 0, error});
    return false;
  }
  if (!notice.empty()) TellUser(bench, {TransportEvent::Kind::BusChosen, 0, notice});
  bench.Transport.Manager = std::move(manager);
  return true;
}

void FillExecuteBlock(drvbench::Bench& bench, RequestBlock& block, uint16_t bufferHandle) {
  TransportState& t = bench.Transport;
  uint16_t cdbLength = std::min<uint16_t>(t.CdbLength, static_cast<uint16_t>(t.CdbBuffer.size()));
  t.SenseLength = static_cast<uint16_t>(scsimgr::SenseAreaLength(cdbLength));
  block.fill(0);
  block[srb::kCommand] = scsimgr::kExecuteIo;
  block[srb::kAdapter] = static_cast<uint8_t>(bench.Target.HostAdapter);
  block[srb::kTarget] = static_cast<uint8_t>(bench.Target.TargetId);
  block[srb::kLun] = static_cast<uint8_t>(bench.Target.Lun);
  scsimgr::PutLittleEndian(block, srb::kDataLength, t.DataLength, 4);
  block[srb::kSenseLength] = static_cast<uint8_t>(t.SenseLength);
  // The data pointer: offset 0 of a buffer the manager registered.
  scsimgr::PutLittleEndian(block, srb::kDataPointer, 0, 2);
  scsimgr::PutLittleEndian(block, srb::kDataPointer + 2, bufferHandle, 2);
  block[srb::kCdbLength] = static_cast<uint8_t>(cdbLength);
  std::copy_n(t.CdbBuffer.begin(), cdbLength, block.begin() + srb::kCdb);
}

void ExecuteScsi(drvbench::Bench& bench, Direction direction, int32_t timeoutSeconds, bool wait) {
  TransportState& t = bench.Transport;
  // A sweep with a queue takes the command into a request slot of its own.
  if (t.Queue) return TakeIntoQueue(*t.Queue, direction, timeoutSeconds);
  t.CommandFailed = false;
  t.TimedOut = false;
  t.SenseValid = false;
  t.StatusReceived = false;
  t.RequestDirection = static_cast<uint16_t>(direction);
  t.RequestTimeout = timeoutSeconds;
  t.RequestWaited = wait;
  if (t.RequestsHeld) {
    t.CommandFailed = true;
    return;
  }
  ClearRequestBlock(t);
  FillExecuteBlock(bench, t.RequestBlock, t.Manager ? t.Manager->BufferHandle() : 0);

  std::span<const uint8_t> cdb(t.CdbBuffer.data(), t.RequestBlock[srb::kCdbLength]);
  StartClock(t, platform::Now());
  CallAspi(t, RealDataPhase(cdb, static_cast<uint16_t>(direction), t.DataLength));
  if (wait) {
    WaitForCompletion(bench, timeoutSeconds);
    CheckCompletion(bench);
  }
  ShowManagerNotices(bench);
}

bool WaitForRequest(TransportState& t, const RequestBlock& block, int32_t timeoutSeconds,
                    const std::function<void(uint64_t deadlineMs)>& service) {
  while (!t.Expired && RequestStatus(block) == scsimgr::kPending) {
    platform::LocalTime now = platform::Now();
    CheckTimeout(t, timeoutSeconds, now);
    if (t.Expired) break;
    // Until the reading changes only the completion can end the wait, so the wait
    // sleeps in the manager until the request completes or the next second begins.
    uint64_t deadline = platform::MonotonicMs() + MsToNextSecond(now);
    if (t.Manager) {
      service(deadline);
    } else {
      platform::SleepMs(MsToNextSecond(now));
    }
  }
  return RequestStatus(block) != scsimgr::kPending;
}

void WaitForCompletion(drvbench::Bench& bench, int32_t timeoutSeconds) {
  TransportState& t = bench.Transport;
  const bool done = WaitForRequest(t, t.RequestBlock, timeoutSeconds,
                                   [&](uint64_t deadline) { t.Manager->Service(deadline); });
  // The request that timed out is taken back at once; the device forgets it.
  if (!done && t.Manager) t.Manager->Abort();
}

void ResetDevice(drvbench::Bench& bench) {
  TransportState& t = bench.Transport;
  t.CommandFailed = false;
  t.TimedOut = false;
  t.SenseValid = false;
  ClearRequestBlock(t);
  WriteAddress(bench, scsimgr::kResetDevice);
  StartClock(t, platform::Now());
  CallAspi(t, scsimgr::DataPhase::None);
  WaitForCompletion(bench, kServiceTimeoutSeconds);
  ReportHostStatus(bench);
  ShowManagerNotices(bench);
}

std::optional<AdapterInquiry> HostAdapterInquiry(drvbench::Bench& bench) {
  TransportState& t = bench.Transport;
  ClearRequestBlock(t);
  WriteAddress(bench, scsimgr::kInquireAdapter);
  StartClock(t, platform::Now());
  CallAspi(t, scsimgr::DataPhase::None);
  WaitForCompletion(bench, kServiceTimeoutSeconds);
  ReportHostStatus(bench);
  if (t.CommandFailed) return std::nullopt;

  const RequestBlock& block = t.RequestBlock;
  return AdapterInquiry{block[srb::kAdapterCount], block[srb::kInitiatorId], IdentityText(block, srb::kManagerId),
                        IdentityText(block, srb::kAdapterId)};
}

void TellUser(drvbench::Bench& bench, const TransportEvent& event) {
  if (bench.Transport.Tell) bench.Transport.Tell(bench, event);
}

void ResetBus(drvbench::Bench& bench) {
  if (bench.Transport.Manager) bench.Transport.Manager->ResetBus(static_cast<uint8_t>(bench.Target.HostAdapter));
}

}  // namespace transport
