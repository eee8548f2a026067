/*
 * Carries SCSI requests from request blocks to the devices of a table and writes the results back
 * into those blocks. Two paths share one admission check (Admit) and one completion step
 * (Complete): Call starts a single request kept in pending_ and Service finishes it, while
 * CallQueued appends to queue_ and ServiceQueued finishes at most one entry per call. A slot
 * handle resolves only after RegisterSlotBuffers. Blocks and data buffers are held by pointer or
 * span, so the caller must keep them in place while a request is out.
 */
#include "scsimgr/manager.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "platform/clock.h"
#include "platform/process.h"
#include "platform/wait.h"
#include "scsimgr/adapter_table.h"
#include "scsimgr/iscsi/iscsi_device.h"
#include "scsimgr/sim/builtin_bus.h"

namespace scsimgr {

namespace {

constexpr size_t kMaxTraceData = 65536;

// At most six digits get through, so std::stoul can neither throw nor overflow. "65536" and
// "000016" are accepted, "65537" and "999999" parse but are refused, and an empty text, a sign or
// a blank is refused before parsing.
std::optional<size_t> ParseTraceData(const std::string& text) {
  if (text.empty() || text.size() > 6 || text.find_first_not_of("0123456789") != std::string::npos) {
    return std::nullopt;
  }
  size_t value = std::stoul(text);
  if (value > kMaxTraceData) return std::nullopt;
  return value;
}

// 16 characters, blank padded, as the inquiry fields hold them.
void PutIdentity(RequestBlock& block, size_t position, std::string_view text) {
  for (size_t i = 0; i < srb::kIdentityLength; ++i) {
    block[position + i] = static_cast<uint8_t>(i < text.size() ? text[i] : ' ');
  }
}

// The length is clamped because Trace also comes here with blocks that Admit refused for too long
// a CDB, and the view must stay inside the block even then.
std::span<const uint8_t> CdbOf(const RequestBlock& block) {
  const size_t length = std::min<size_t>(block[srb::kCdbLength], srb::kMaxCdbLength);
  return std::span<const uint8_t>(block).subspan(srb::kCdb, length);
}

// The sense area follows the CDB and ends with the block.
std::span<uint8_t> SenseAreaOf(RequestBlock& block) {
  size_t start = SenseAreaStart(block[srb::kCdbLength]);
  size_t length = std::min<size_t>(block[srb::kSenseLength], SenseAreaLength(block[srb::kCdbLength]));
  return std::span<uint8_t>(block).subspan(start, length);
}

}  // namespace

// Keeps unset apart from empty for the table and the trace count: a null from EnvironmentValue
// stays nullopt, while an empty string is a value. Only a table without a value selects the
// built-in bus.
Settings SettingsFromEnvironment() {
  auto text = [](const char* name) -> std::optional<std::string> {
    const char* value = platform::EnvironmentValue(name);
    if (!value) return std::nullopt;
    return std::string(value);
  };
  Settings settings;
  settings.table = text("SCSIMGR");
  // XDG_DATA_HOME counts only when it is an absolute path, as the base directory rules say.
  std::string dataHome = text("XDG_DATA_HOME").value_or("");
  std::string home = text("HOME").value_or("");
  if (!dataHome.empty() && dataHome.front() == '/') {
    settings.builtinDir = std::filesystem::path(dataHome) / "drvbench" / "sim";
  } else if (!home.empty()) {
    settings.builtinDir = std::filesystem::path(home) / ".local" / "share" / "drvbench" / "sim";
  }
  settings.traceFile = text("DRVBENCH_TRACE").value_or("");
  settings.traceData = text("DRVBENCH_TRACE_DATA");
  return settings;
}

// The order of the table is kept in slots, and Find depends on it when two devices claim one ID.
// The first entry that fails ends the loop; devices opened before it stay in slots and are
// destroyed with the caller's vector.
bool Manager::OpenSlots(const Settings& settings, std::vector<Slot>& slots, std::string& notice,
                        std::string& error) {
  std::vector<TableEntry> entries;
  bool builtin = !settings.table.has_value();
  if (builtin ? !sim::PrepareBuiltinBus(settings.builtinDir, entries, notice, error)
              : !ParseAdapterTable(*settings.table, entries, error)) {
    return false;
  }
  for (TableEntry& entry : entries) {
    std::string why;
    std::unique_ptr<Device> device = settings.openDevice(entry.uri, why);
    if (!device) {
      error = (builtin ? "built-in drive " : "SCSIMGR entry ") + std::to_string(entry.adapter) + ":" +
              std::to_string(entry.id) + "=" + entry.uri + ": " + why;
      return false;
    }
    slots.push_back(Slot{entry.adapter, entry.id, std::move(device)});
  }
  return true;
}

std::unique_ptr<Manager> Manager::Open(const Settings& settings, std::span<uint8_t> dataBuffer,
                                       std::string& notice, std::string& error) {
  std::vector<Slot> slots;
  bool opened = OpenSlots(settings, slots, notice, error);
  // The iSCSI devices keep the CHAP secret they log in with; from here on the
  // environment has none to hand to a child program, whatever the table holds.
  platform::RemoveFromEnvironment(iscsi::kChapSecretVariable);
  if (!opened) return nullptr;
  std::unique_ptr<Manager> manager(new Manager(std::move(slots), dataBuffer));
  // The trace opens last, so a failure here destroys the manager together with the devices it
  // already owns.
  if (!manager->OpenTrace(settings, error)) return nullptr;
  return manager;
}

Manager::Manager(std::vector<Slot> slots, std::span<uint8_t> dataBuffer)
    : slots_(std::move(slots)), buffer_(dataBuffer) {}

Manager::~Manager() {
  // The devices are still alive here because slots_ is destroyed after this body. Requests are
  // withdrawn without writing a status to their blocks, and entries not yet sent are skipped since
  // their device has never seen them.
  if (Pending()) TakeBack();
  for (InFlight& request : queue_) {
    if (request.sent) request.device->AbortQueued(static_cast<uint32_t>(request.slot));
  }
}

// Without a trace file the byte count is not looked at, so a bad DRVBENCH_TRACE_DATA is an error
// only when tracing is on. With the count unset, traceData_ stays 0 and no data lines are traced.
bool Manager::OpenTrace(const Settings& settings, std::string& error) {
  if (settings.traceFile.empty()) return true;
  if (settings.traceData) {
    std::optional<size_t> count = ParseTraceData(*settings.traceData);
    if (!count) {
      error = "DRVBENCH_TRACE_DATA must be a number of bytes from 0 to " + std::to_string(kMaxTraceData);
      return false;
    }
    traceData_ = *count;
    traceOut_.reserve(traceData_);
  }
  return trace_.Open(settings.traceFile, error);
}

bool Manager::HasAdapter(uint8_t adapter) const {
  return std::any_of(slots_.begin(), slots_.end(), [&](const Slot& s) { return s.adapter == adapter; });
}

// A device answers at the ID it set itself to, else at its table ID. Two devices
// answering at one ID are a conflict the bus cannot settle; the first one listed wins.
Device* Manager::Find(uint8_t adapter, uint8_t id) const {
  for (const Slot& s : slots_) {
    // A device listed at ID 2 that set itself to 5 is found at 5 and no longer at 2.
    if (s.adapter == adapter && s.device->SelectionId().value_or(s.id) == id) return s.device.get();
  }
  return nullptr;
}

void Manager::Call(RequestBlock& block, DataPhase phase) {
  // The console aborts a request that timed out before it reuses the block; one that
  // is still pending here was never waited for, and its block has been rewritten.
  if (Pending()) TakeBack();
  switch (block[srb::kCommand]) {
    case kInquireAdapter:
      AnswerInquiry(block);
      break;
    case kExecuteIo:
      StartIo(block, phase);
      break;
    case kResetDevice:
      StartReset(block);
      break;
    default:
      block[srb::kStatus] = kInvalidRequest;
      break;
  }
}

void Manager::AnswerInquiry(RequestBlock& block) const {
  uint8_t adapter = block[srb::kAdapter];
  if (!HasAdapter(adapter)) {
    block[srb::kStatus] = kInvalidAdapter;
    return;
  }
  // ASPI numbers its adapters 0 to count - 1, so the count is one past the highest listed.
  uint8_t count = 0;
  std::string_view name;
  bool mixed = false;
  for (const Slot& s : slots_) {
    // With adapters 0 and 2 listed the count is 3, although an inquiry for adapter 1 is refused
    // above.
    count = std::max<uint8_t>(count, static_cast<uint8_t>(s.adapter + 1));
    if (s.adapter != adapter) continue;
    if (!name.empty() && name != s.device->AdapterName()) mixed = true;
    name = s.device->AdapterName();
  }
  block[srb::kAdapterCount] = count;
  block[srb::kInitiatorId] = kInitiatorId;
  PutIdentity(block, srb::kManagerId, kManagerIdentity);
  PutIdentity(block, srb::kAdapterId, mixed ? "MIXED BUS" : name);
  // Byte 24 is part of the manager identification here: no host adapter status.
  block[srb::kStatus] = kDone;
}

// The low word of the data pointer is an offset, the high word a handle naming the buffer. Handle
// 0x0102 with slotBytes_ 4096 is slot 2, so target covers pool bytes 8192 to 12287; offset 16 with
// length 4080 just fits, while 4081 is refused.
bool Manager::ResolveData(const RequestBlock& block, std::span<uint8_t>& data) const {
  uint32_t offset = GetLittleEndian(block, srb::kDataPointer, 2);
  uint32_t handle = GetLittleEndian(block, srb::kDataPointer + 2, 2);
  uint64_t length = GetLittleEndian(block, srb::kDataLength, 4);
  // A request without data is accepted before the handle is checked, so its pointer may hold
  // anything.
  if (length == 0) {
    data = {};
    return true;
  }
  std::span<uint8_t> target = buffer_;
  if (handle != kBufferHandle) {
    // This wraps for a handle below kFirstSlotHandle, which the next condition refuses. slotBytes_
    // is 0 when no pool is registered, and the last test there requires the whole slot to lie
    // inside the pool.
    const size_t slot = handle - kFirstSlotHandle;
    if (handle < kFirstSlotHandle || slot >= kMaxSlots || slotBytes_ == 0 || (slot + 1) * slotBytes_ > slotPool_.size()) {
      return false;
    }
    target = slotPool_.subspan(slot * slotBytes_, slotBytes_);
  }
  // The length is held in 64 bits, so the sum cannot wrap even for the largest 32-bit length.
  if (offset + length > target.size()) return false;
  data = target.subspan(offset, length);
  return true;
}

// The checks run from adapter to block to device, so a malformed block for an empty ID gets
// kInvalidRequest and not a selection time-out. After a null return the block already has its
// final status and has been passed to the trace.
Device* Manager::Admit(RequestBlock& block, DataPhase phase, std::span<uint8_t>& data, size_t slot) {
  uint8_t adapter = block[srb::kAdapter];
  uint8_t cdbLength = block[srb::kCdbLength];
  if (!HasAdapter(adapter)) {
    Answer(block, kInvalidAdapter, kAdapterOk, phase, slot);
    return nullptr;
  }
  if (cdbLength == 0 || cdbLength > srb::kMaxCdbLength || !ResolveData(block, data)) {
    Answer(block, kInvalidRequest, kAdapterOk, phase, slot);
    return nullptr;
  }
  Device* device = Find(adapter, block[srb::kTarget]);
  // Nobody answers the selection at an empty bus slot.
  if (!device) Answer(block, kDoneWithError, kSelectionTimeout, phase, slot);
  return device;
}

void Manager::StartIo(RequestBlock& block, DataPhase phase) {
  std::span<uint8_t> data;
  Device* device = Admit(block, phase, data);
  if (!device) return;

  // Abort hands traceOut_ to the trace whatever the phase, so bytes left from an earlier write
  // would otherwise show up under an aborted read.
  traceOut_.clear();
  if (trace_.IsOpen() && phase == DataPhase::ToDevice) {
    size_t count = std::min(traceData_, data.size());
    traceOut_.assign(data.begin(), data.begin() + static_cast<std::ptrdiff_t>(count));
  }
  pending_ = InFlight{&block, device, phase, data, platform::MonotonicMs(), kNoSlot, false, {}};
  device->Submit(DeviceRequest{block[srb::kLun], CdbOf(block), data, phase});
}

// A reset carries no CDB or data to check, so it bypasses Admit and tests only adapter and target.
// It then completes through Service like an execute request.
void Manager::StartReset(RequestBlock& block) {
  uint8_t adapter = block[srb::kAdapter];
  if (!HasAdapter(adapter)) return Answer(block, kInvalidAdapter, kAdapterOk, DataPhase::None);
  Device* device = Find(adapter, block[srb::kTarget]);
  if (!device) return Answer(block, kDoneWithError, kSelectionTimeout, DataPhase::None);
  traceOut_.clear();
  pending_ = InFlight{&block, device, DataPhase::None, {}, platform::MonotonicMs(), kNoSlot, false, {}};
  device->SubmitReset();
}

void Manager::Service(uint64_t deadlineMs) {
  if (!Pending()) return platform::SleepUntilMs(deadlineMs);
  DeviceAnswer answer;
  if (!pending_.device->Service(deadlineMs, answer)) return;
  // pending_ is emptied before the status is written, so a block with a final status no longer
  // counts as pending and the next Call has nothing to take back.
  InFlight done = std::exchange(pending_, InFlight{});
  Complete(done, answer, traceOut_);
}

void Manager::RegisterSlotBuffers(std::span<uint8_t> pool, size_t slotBytes) {
  slotPool_ = pool;
  slotBytes_ = pool.empty() ? 0 : slotBytes;
}

void Manager::CallQueued(size_t slot, RequestBlock& block, DataPhase phase) {
  // Inquiries and resets have to go through Call. A refusal here writes no trace line, unlike
  // those made in Admit.
  if (slot >= kMaxSlots || block[srb::kCommand] != kExecuteIo) {
    block[srb::kStatus] = kInvalidRequest;
    return;
  }
  std::span<uint8_t> data;
  Device* device = Admit(block, phase, data, slot);
  if (!device) return;
  // startMs stays 0 until SendQueued sets it. The bytes for the trace are copied into the request
  // itself, because traceOut_ serves only the single request.
  InFlight request{&block, device, phase, data, 0, slot, false, {}};
  if (trace_.IsOpen() && phase == DataPhase::ToDevice) {
    request.traceOut.assign(data.begin(), data.begin() + static_cast<std::ptrdiff_t>(std::min(traceData_, data.size())));
  }
  queue_.push_back(std::move(request));
  SendWaiting();
}

// Every request still held back whose device has room in its queue goes to it now,
// in the order they came.
void Manager::SendWaiting() {
  for (InFlight& request : queue_) {
    if (request.sent) continue;
    size_t sent = 0;
    // Counted afresh for each held request because SendQueued changes the flags. With a queue
    // depth of 2 and two requests sent to one device, a third for it is passed over while a later
    // one for another device can still go.
    for (const InFlight& other : queue_) sent += other.sent && other.device == request.device;
    if (sent < request.device->QueueDepth()) SendQueued(request);
  }
}

// The clock starts here and not in CallQueued, so time spent held back is not part of the traced
// duration. The slot number is the tag by which ServiceQueued finds the request again.
void Manager::SendQueued(InFlight& request) {
  request.sent = true;
  request.startMs = platform::MonotonicMs();
  const RequestBlock& block = *request.block;
  Trace(block, request.phase, std::nullopt, {}, {}, {}, request.slot, true);
  request.device->SubmitQueued(static_cast<uint32_t>(request.slot),
                               DeviceRequest{block[srb::kLun], CdbOf(block), request.data, request.phase});
}

void Manager::ServiceQueued(uint64_t deadlineMs) {
  auto oldest = std::find_if(queue_.begin(), queue_.end(), [](const InFlight& r) { return r.sent; });
  if (oldest == queue_.end()) return platform::SleepUntilMs(deadlineMs);
  // The device of the oldest request is waited on; what the others answer meanwhile
  // waits in their devices until they are serviced in turn.
  Device* device = oldest->device;
  uint32_t tag = 0;
  DeviceAnswer answer;
  if (!device->ServiceQueued(deadlineMs, tag, answer)) return;
  auto done = std::find_if(queue_.begin(), queue_.end(),
                           [&](const InFlight& r) { return r.sent && r.device == device && r.slot == tag; });
  if (done == queue_.end()) return;  // a tag the device made up: nothing of ours
  // Moved out first, because erase invalidates done. When Complete writes the status the slot is
  // already off the queue and can be used again; SendWaiting then fills the room left in the
  // device.
  InFlight request = std::move(*done);
  queue_.erase(done);
  Complete(request, answer, request.traceOut);
  SendWaiting();
}

// A slot that is not queued, for example one that has just completed, is ignored and its block
// left as it is.
void Manager::AbortQueued(size_t slot) {
  auto request = std::find_if(queue_.begin(), queue_.end(), [&](const InFlight& r) { return r.slot == slot; });
  if (request != queue_.end()) AbortQueuedAt(request);
}

// The erase invalidates the caller's iterators, so they must not be used afterwards. A request
// that was never sent is not withdrawn from its device and gets no duration in the trace. The
// closing SendWaiting may hand over other requests.
void Manager::AbortQueuedAt(std::deque<InFlight>::iterator request) {
  InFlight taken = std::move(*request);
  queue_.erase(request);
  if (taken.sent) taken.device->AbortQueued(static_cast<uint32_t>(taken.slot));
  RequestBlock& block = *taken.block;
  block[srb::kStatus] = kAbortedByHost;
  std::optional<uint64_t> ms;
  if (taken.sent) ms = platform::MonotonicMs() - taken.startMs;
  Trace(block, taken.phase, ms, {}, taken.traceOut, {}, taken.slot);
  SendWaiting();
}

// The single request brings its copy of the sent bytes from traceOut_, a queued one from its own
// entry.
void Manager::Complete(InFlight& done, const DeviceAnswer& answer, std::span<const uint8_t> traceOut) {
  RequestBlock& block = *done.block;
  block[srb::kHostStatus] = answer.hostStatus;
  block[srb::kTargetStatus] = answer.targetStatus;
  std::span<uint8_t> sense;
  if (answer.targetStatus == kCheckCondition) {
    std::span<uint8_t> area = SenseAreaOf(block);
    // The shortest of three bounds wins: with room for 14 bytes and 18 bytes of sense, 14 are
    // copied and kSenseStored becomes 14. Without CHECK CONDITION, sense stays empty and 0 is
    // stored.
    sense = area.first(std::min<size_t>({area.size(), answer.senseLength, answer.sense.size()}));
    std::copy_n(answer.sense.begin(), sense.size(), sense.begin());
  }
  block[srb::kSenseStored] = static_cast<uint8_t>(sense.size());
  // The device's count is cut to the buffer: 4096 reported for 2048 bytes of data is stored as
  // 2048.
  const size_t moved = std::min<size_t>(answer.transferred, done.data.size());
  PutLittleEndian(block, srb::kTransferred, static_cast<uint32_t>(moved), 4);
  uint64_t ms = platform::MonotonicMs() - done.startMs;
  // The status goes in last: from then on the block belongs to the console again.
  bool clean = answer.hostStatus == kAdapterOk && answer.targetStatus == kGood;
  block[srb::kStatus] = clean ? kDone : kDoneWithError;

  std::span<const uint8_t> sent, received;
  if (done.phase == DataPhase::ToDevice) {
    // With 16 bytes kept for the trace, a transfer of 8 shows 8 and a transfer of 512 shows 16.
    sent = traceOut.first(std::min<size_t>(traceOut.size(), answer.transferred));
  }
  if (done.phase == DataPhase::FromDevice) {
    // Received bytes are viewed in the data buffer itself, so they are traced before control
    // returns to the console, which may reuse it.
    received = done.data.first(std::min<size_t>({traceData_, answer.transferred, done.data.size()}));
  }
  Trace(block, done.phase, ms, sense, sent, received, done.slot);
}

// Only these two status bytes are written; the target status, sense and transfer fields keep what
// the block came with. No duration is traced, as no device took the request.
void Manager::Answer(RequestBlock& block, uint8_t status, uint8_t hostStatus, DataPhase phase, size_t slot) {
  block[srb::kHostStatus] = hostStatus;
  block[srb::kStatus] = status;
  Trace(block, phase, std::nullopt, {}, {}, {}, slot);
}

// The block is left untouched, since Call gets here after it has been rewritten; Abort adds the
// status itself. Callers test Pending() first, because pending_.device is null otherwise.
void Manager::TakeBack() {
  pending_.device->Abort();
  pending_ = InFlight{};
}

void Manager::Abort() {
  if (!Pending()) return;
  // TakeBack clears pending_, so what the status and the trace need is read out first.
  RequestBlock& block = *pending_.block;
  DataPhase phase = pending_.phase;
  uint64_t ms = platform::MonotonicMs() - pending_.startMs;
  TakeBack();
  block[srb::kStatus] = kAbortedByHost;
  // What was handed over is still worth seeing; nothing came back.
  Trace(block, phase, ms, {}, traceOut_, {});
}

void Manager::ResetBus(uint8_t adapter) {
  if (Pending() && (*pending_.block)[srb::kAdapter] == adapter) Abort();
  for (auto request = queue_.begin(); request != queue_.end();) {
    if ((*request->block)[srb::kAdapter] != adapter) {
      ++request;
      continue;
    }
    AbortQueuedAt(request);
    // The old iterator is invalid after the erase, so the scan starts again. A held request for
    // this adapter that SendWaiting has meanwhile handed over is met on a later pass and taken
    // back too.
    request = queue_.begin();
  }
  for (const Slot& s : slots_) {
    if (s.adapter == adapter) s.device->BusReset();
  }
}

std::vector<Notice> Manager::TakeNotices() {
  std::vector<Notice> notices;
  if (std::optional<std::string> failure = trace_.TakeFailure()) {
    notices.push_back(Notice{Notice::Channel::Error, *failure});
  }
  for (const Slot& s : slots_) {
    for (std::string& text : s.device->TakeNotices()) notices.push_back(Notice{Notice::Channel::Console, std::move(text)});
  }
  return notices;
}

// The request and its statuses are read out of the block, so callers write the statuses first and
// call this before the block is reused.
void Manager::Trace(const RequestBlock& block, DataPhase phase, std::optional<uint64_t> ms,
                    std::span<const uint8_t> sense, std::span<const uint8_t> sent,
                    std::span<const uint8_t> received, size_t slot, bool issued) {
  if (!trace_.IsOpen()) return;
  TraceRecord record;
  record.adapter = block[srb::kAdapter];
  record.id = block[srb::kTarget];
  record.lun = block[srb::kLun];
  record.reset = block[srb::kCommand] == kResetDevice;
  record.cdb = CdbOf(block);
  record.phase = phase;
  record.length = GetLittleEndian(block, srb::kDataLength, 4);
  record.requestStatus = block[srb::kStatus];
  record.hostStatus = block[srb::kHostStatus];
  record.targetStatus = block[srb::kTargetStatus];
  record.sense = sense;
  record.ms = ms;
  // Queued slots are below kMaxSlots (64), so the cast loses nothing. The single block passes
  // kNoSlot and leaves record.slot at its default.
  if (slot != kNoSlot) record.slot = static_cast<uint8_t>(slot);
  record.issued = issued;
  trace_.Write(TraceLine(record));
  if (!sent.empty()) trace_.Write(TraceDataLine("OUT", sent));
  if (!received.empty()) trace_.Write(TraceDataLine("IN", received));
}

}  // namespace scsimgr
