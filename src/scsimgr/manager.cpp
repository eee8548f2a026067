/*
 * Routes SCSI request blocks to the devices of a host adapter table and writes the results back
 * into the blocks. Open turns the settings into slots; after that two paths run side by side. Call
 * holds one request in Pending_, which Service finishes, while CallQueued puts tagged requests in
 * Queue_, which ServiceQueued finishes. Both paths share Admit for the checks and Complete for the
 * answer. A block is held by pointer, so it must stay in place until its status is written or the
 * request is aborted.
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

// Digits only, because stoul would also take a sign or leading blanks. Six digits cannot overflow
// it, so it never throws here; the limit is checked afterwards: "65536" passes, "65537" and an
// empty text give nullopt.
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
  // A longer text is cut at the field's end and no terminator is written; "MIXED BUS" takes 9
  // characters and is followed by 7 blanks.
  for (size_t i = 0; i < srb::kIdentityLength; ++i) {
    block[position + i] = static_cast<uint8_t>(i < text.size() ? text[i] : ' ');
  }
}

std::span<const uint8_t> CdbOf(const RequestBlock& block) {
  // The length is capped because Trace also calls this for blocks that Admit refused for a CDB
  // length that is too large.
  const size_t length = std::min<size_t>(block[srb::kCdbLength], srb::kMaxCdbLength);
  return std::span<const uint8_t>(block).subspan(srb::kCdb, length);
}

// The sense area follows the CDB and ends with the block.
std::span<uint8_t> SenseAreaOf(RequestBlock& block) {
  size_t start = SenseAreaStart(block[srb::kCdbLength]);
  // The length the block asks for is capped by the room left after its CDB, so a large value
  // cannot push the span beyond that area.
  size_t length = std::min<size_t>(block[srb::kSenseLength], SenseAreaLength(block[srb::kCdbLength]));
  return std::span<uint8_t>(block).subspan(start, length);
}

}  // namespace

Settings SettingsFromEnvironment() {
  // Keeps an unset variable apart from an empty one: an empty SCSIMGR still counts as a table, and
  // an empty DRVBENCH_TRACE_DATA is refused when a trace file is named.
  auto text = [](const char* name) -> std::optional<std::string> {
    const char* value = platform::EnvironmentValue(name);
    if (!value) return std::nullopt;
    return std::string(value);
  };
  Settings settings;
  settings.Table = text("SCSIMGR");
  // XDG_DATA_HOME counts only when it is an absolute path, as the base directory rules say.
  std::string dataHome = text("XDG_DATA_HOME").value_or("");
  std::string home = text("HOME").value_or("");
  if (!dataHome.empty() && dataHome.front() == '/') {
    settings.BuiltinDir = std::filesystem::path(dataHome) / "drvbench" / "sim";
  } else if (!home.empty()) {
    settings.BuiltinDir = std::filesystem::path(home) / ".local" / "share" / "drvbench" / "sim";
  }
  settings.TraceFile = text("DRVBENCH_TRACE").value_or("");
  settings.TraceData = text("DRVBENCH_TRACE_DATA");
  return settings;
}

// Fills slots in table order, which Find relies on when two devices share an ID. The first entry
// that fails ends the work with its adapter, ID and URI in error.
bool Manager::OpenSlots(const Settings& settings, std::vector<Slot>& slots, std::string& notice,
                        std::string& error) {
  std::vector<TableEntry> entries;
  bool builtin = !settings.Table.has_value();
  if (builtin ? !sim::PrepareBuiltinBus(settings.BuiltinDir, entries, notice, error)
              : !ParseAdapterTable(*settings.Table, entries, error)) {
    return false;
  }
  for (TableEntry& entry : entries) {
    std::string why;
    std::unique_ptr<Device> device = settings.OpenDevice(entry.Uri, why);
    if (!device) {
      error = (builtin ? "built-in drive " : "SCSIMGR entry ") + std::to_string(entry.Adapter) + ":" +
              std::to_string(entry.Id) + "=" + entry.Uri + ": " + why;
      return false;
    }
    slots.push_back(Slot{entry.Adapter, entry.Id, std::move(device)});
  }
  return true;
}

std::unique_ptr<Manager> Manager::Open(const Settings& settings, std::span<uint8_t> dataBuffer,
                                       std::string& notice, std::string& error) {
  std::vector<Slot> slots;
  // The result is kept rather than tested at once, so that the secret is removed on the failure
  // path too. It must follow the opening of the devices, which need the variable; a second Open in
  // the same process would no longer find it.
  bool opened = OpenSlots(settings, slots, notice, error);
  // The iSCSI devices keep the CHAP secret they log in with; from here on the
  // environment has none to hand to a child program, whatever the table holds.
  platform::RemoveFromEnvironment(iscsi::kChapSecretVariable);
  if (!opened) return nullptr;
  std::unique_ptr<Manager> manager(new Manager(std::move(slots), dataBuffer));
  if (!manager->OpenTrace(settings, error)) return nullptr;
  return manager;
}

Manager::Manager(std::vector<Slot> slots, std::span<uint8_t> dataBuffer)
    : Slots_(std::move(slots)), Buffer_(dataBuffer) {}

// Takes requests back from their devices without touching the blocks. Queued requests that were
// never sent are simply dropped, since no device knows of them.
Manager::~Manager() {
  if (Pending()) TakeBack();
  for (InFlight& request : Queue_) {
    if (request.Sent) request.Device->AbortQueued(static_cast<uint32_t>(request.Slot));
  }
}

// Without a trace file the byte count is not even checked, so a malformed one is an error only
// when tracing is on.
bool Manager::OpenTrace(const Settings& settings, std::string& error) {
  if (settings.TraceFile.empty()) return true;
  if (settings.TraceData) {
    std::optional<size_t> count = ParseTraceData(*settings.TraceData);
    if (!count) {
      error = "DRVBENCH_TRACE_DATA must be a number of bytes from 0 to " + std::to_string(kMaxTraceData);
      return false;
    }
    TraceData_ = *count;
    TraceOut_.reserve(TraceData_);
  }
  return Trace_.Open(settings.TraceFile, error);
}

bool Manager::HasAdapter(uint8_t adapter) const {
  return std::any_of(Slots_.begin(), Slots_.end(), [&](const Slot& s) { return s.Adapter == adapter; });
}

// A device answers at the ID it set itself to, else at its table ID. Two devices
// answering at one ID are a conflict the bus cannot settle; the first one listed wins.
Device* Manager::Find(uint8_t adapter, uint8_t id) const {
  for (const Slot& s : Slots_) {
    // A device listed at ID 3 that has set itself to 5 is found at 5 and no longer at 3.
    if (s.Adapter == adapter && s.Device->SelectionId().value_or(s.Id) == id) return s.Device.get();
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
  for (const Slot& s : Slots_) {
    // With adapters 0 and 2 listed the count is 3, although an inquiry to adapter 1 is still
    // answered with kInvalidAdapter.
    count = std::max<uint8_t>(count, static_cast<uint8_t>(s.Adapter + 1));
    if (s.Adapter != adapter) continue;
    // Each name is compared with the one before it on the same adapter, and the flag stays set:
    // names A, B, A give a mixed bus even though the last equals the first.
    if (!name.empty() && name != s.Device->AdapterName()) mixed = true;
    name = s.Device->AdapterName();
  }
  block[srb::kAdapterCount] = count;
  block[srb::kInitiatorId] = kInitiatorId;
  PutIdentity(block, srb::kManagerId, kManagerIdentity);
  PutIdentity(block, srb::kAdapterId, mixed ? "MIXED BUS" : name);
  // Byte 24 is part of the manager identification here: no host adapter status.
  block[srb::kStatus] = kDone;
}

// Turns the block's data pointer into a span. The pointer is two little-endian 16-bit halves,
// offset first: bytes 00 02 03 00 mean offset 512 in the buffer with handle 3. False means that
// the pointer or length does not fit that buffer.
bool Manager::ResolveData(const RequestBlock& block, std::span<uint8_t>& data) const {
  uint32_t offset = GetLittleEndian(block, srb::kDataPointer, 2);
  uint32_t handle = GetLittleEndian(block, srb::kDataPointer + 2, 2);
  uint64_t length = GetLittleEndian(block, srb::kDataLength, 4);
  // A request without data passes whatever its pointer holds.
  if (length == 0) {
    data = {};
    return true;
  }
  std::span<uint8_t> target = Buffer_;
  if (handle != kBufferHandle) {
    const size_t slot = handle - kFirstSlotHandle;
    // The whole slot must lie inside the pool. With slots of 32768 bytes in a pool of 131072, slot
    // 3 ends exactly at the end and passes, while slot 4 is refused. A slot size of 0 means that
    // no pool is registered.
    if (handle < kFirstSlotHandle || slot >= kMaxSlots || SlotBytes_ == 0 || (slot + 1) * SlotBytes_ > SlotPool_.size()) {
      return false;
    }
    target = SlotPool_.subspan(slot * SlotBytes_, SlotBytes_);
  }
  // The length is 64 bits wide, so the sum cannot wrap. In a slot of 65536 bytes at offset 512, a
  // length of 65024 fits exactly and 65025 is refused.
  if (offset + length > target.size()) return false;
  data = target.subspan(offset, length);
  return true;
}

// Checks adapter, then CDB length and data, then target. On null the block has already been
// answered and traced, so callers just return; data is meant for use only with a device.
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

  TraceOut_.clear();
  if (Trace_.IsOpen() && phase == DataPhase::ToDevice) {
    // The bytes are copied before the request is submitted, so the trace shows what was handed
    // over even if the buffer is refilled before the answer.
    size_t count = std::min(TraceData_, data.size());
    TraceOut_.assign(data.begin(), data.begin() + static_cast<std::ptrdiff_t>(count));
  }
  Pending_ = InFlight{&block, device, phase, data, platform::MonotonicMs(), kNoSlot, false, {}};
  device->Submit(DeviceRequest{block[srb::kLun], CdbOf(block), data, phase});
}

void Manager::StartReset(RequestBlock& block) {
  uint8_t adapter = block[srb::kAdapter];
  if (!HasAdapter(adapter)) return Answer(block, kInvalidAdapter, kAdapterOk, DataPhase::None);
  Device* device = Find(adapter, block[srb::kTarget]);
  if (!device) return Answer(block, kDoneWithError, kSelectionTimeout, DataPhase::None);
  // Abort traces TraceOut_ whatever the phase, so the bytes of an earlier write must not be left
  // in it.
  TraceOut_.clear();
  Pending_ = InFlight{&block, device, DataPhase::None, {}, platform::MonotonicMs(), kNoSlot, false, {}};
  device->SubmitReset();
}

// Waits until the deadline at most. With nothing pending it sleeps the whole time; if the device
// has no answer yet, the request stays pending and can be serviced again.
void Manager::Service(uint64_t deadlineMs) {
  if (!Pending()) return platform::SleepUntilMs(deadlineMs);
  DeviceAnswer answer;
  if (!Pending_.Device->Service(deadlineMs, answer)) return;
  // The request is taken out first, so Pending_ is already empty when Complete gives the block
  // back.
  InFlight done = std::exchange(Pending_, InFlight{});
  Complete(done, answer, TraceOut_);
}

// Keeps only a view, so the pool must outlive the requests that use it. An empty pool sets the
// slot size to 0, which makes ResolveData refuse every slot handle.
void Manager::RegisterSlotBuffers(std::span<uint8_t> pool, size_t slotBytes) {
  SlotPool_ = pool;
  SlotBytes_ = pool.empty() ? 0 : slotBytes;
}

// Queues an I/O request under its slot number, which also serves as the tag at the device. Resets
// and other commands are refused here without a trace line.
void Manager::CallQueued(size_t slot, RequestBlock& block, DataPhase phase) {
  if (slot >= kMaxSlots || block[srb::kCommand] != kExecuteIo) {
    block[srb::kStatus] = kInvalidRequest;
    return;
  }
  std::span<uint8_t> data;
  Device* device = Admit(block, phase, data, slot);
  if (!device) return;
  // The start time stays 0 until SendQueued sets it, so time spent held back is not measured. The
  // request carries its own copy of traced bytes because several writes can be under way at once.
  InFlight request{&block, device, phase, data, 0, slot, false, {}};
  if (Trace_.IsOpen() && phase == DataPhase::ToDevice) {
    request.TraceOut.assign(data.begin(), data.begin() + static_cast<std::ptrdiff_t>(std::min(TraceData_, data.size())));
  }
  Queue_.push_back(std::move(request));
  SendWaiting();
}

// Every request still held back whose device has room in its queue goes to it now,
// in the order they came.
void Manager::SendWaiting() {
  for (InFlight& request : Queue_) {
    if (request.Sent) continue;
    size_t sent = 0;
    // Recounted for each candidate, so requests sent earlier in this same pass count too. With a
    // depth of 2 and two requests sent, a third waits, but a later one for another device can
    // still go.
    for (const InFlight& other : Queue_) sent += other.Sent && other.Device == request.Device;
    if (sent < request.Device->QueueDepth()) SendQueued(request);
  }
}

void Manager::SendQueued(InFlight& request) {
  request.Sent = true;
  request.StartMs = platform::MonotonicMs();
  const RequestBlock& block = *request.Block;
  // Marks the issue of the request, without a time or data; Complete or AbortQueuedAt writes a
  // second record with the same slot number.
  Trace(block, request.Phase, std::nullopt, {}, {}, {}, request.Slot, true);
  request.Device->SubmitQueued(static_cast<uint32_t>(request.Slot),
                               DeviceRequest{block[srb::kLun], CdbOf(block), request.Data, request.Phase});
}

void Manager::ServiceQueued(uint64_t deadlineMs) {
  auto oldest = std::find_if(Queue_.begin(), Queue_.end(), [](const InFlight& r) { return r.Sent; });
  if (oldest == Queue_.end()) return platform::SleepUntilMs(deadlineMs);
  // The device of the oldest request is waited on; what the others answer meanwhile
  // waits in their devices until they are serviced in turn. The others are moved
  // along first, without a wait: the disk copy has requests on two devices, and a
  // write handed to one must not sit unsent while the copy waits on the other.
  Device* device = oldest->Device;
  for (const InFlight& request : Queue_) {
    if (request.Sent && request.Device != device) request.Device->ServiceNow();
  }
  uint32_t tag = 0;
  DeviceAnswer answer;
  if (!device->ServiceQueued(deadlineMs, tag, answer)) return;
  // The device is compared as well as the tag, so an answer cannot finish a request that went to
  // another device.
  auto done = std::find_if(Queue_.begin(), Queue_.end(),
                           [&](const InFlight& r) { return r.Sent && r.Device == device && r.Slot == tag; });
  if (done == Queue_.end()) return;  // a tag the device made up: nothing of ours
  InFlight request = std::move(*done);
  Queue_.erase(done);
  Complete(request, answer, request.TraceOut);
  // The finished request has left the queue, so its device may now have room for one held back.
  SendWaiting();
}

void Manager::AbortQueued(size_t slot) {
  auto request = std::find_if(Queue_.begin(), Queue_.end(), [&](const InFlight& r) { return r.Slot == slot; });
  if (request != Queue_.end()) AbortQueuedAt(request);
}

// Removes the request from the queue, which invalidates the caller's iterators, and may send
// others that were waiting. A request never sent gets the same status, but no abort at the device
// and no time in the trace.
void Manager::AbortQueuedAt(std::deque<InFlight>::iterator request) {
  InFlight taken = std::move(*request);
  Queue_.erase(request);
  if (taken.Sent) taken.Device->AbortQueued(static_cast<uint32_t>(taken.Slot));
  RequestBlock& block = *taken.Block;
  block[srb::kStatus] = kAbortedByHost;
  std::optional<uint64_t> ms;
  if (taken.Sent) ms = platform::MonotonicMs() - taken.StartMs;
  Trace(block, taken.Phase, ms, {}, taken.TraceOut, {}, taken.Slot);
  SendWaiting();
}

void Manager::Complete(InFlight& done, const DeviceAnswer& answer, std::span<const uint8_t> traceOut) {
  RequestBlock& block = *done.Block;
  block[srb::kHostStatus] = answer.HostStatus;
  block[srb::kTargetStatus] = answer.TargetStatus;
  std::span<uint8_t> sense;
  if (answer.TargetStatus == kCheckCondition) {
    std::span<uint8_t> area = SenseAreaOf(block);
    // Copies no more than the block has room for, the device reports or its buffer holds: 18 bytes
    // offered to an area of 14 store 14. Without a check condition the stored length is 0.
    sense = area.first(std::min<size_t>({area.size(), answer.SenseLength, answer.Sense.size()}));
    std::copy_n(answer.Sense.begin(), sense.size(), sense.begin());
  }
  block[srb::kSenseStored] = static_cast<uint8_t>(sense.size());
  // A device may report more than the request's data span holds; the block is never told of more
  // than that span.
  const size_t moved = std::min<size_t>(answer.Transferred, done.Data.size());
  PutLittleEndian(block, srb::kTransferred, static_cast<uint32_t>(moved), 4);
  uint64_t ms = platform::MonotonicMs() - done.StartMs;
  // The status goes in last: from then on the block belongs to the console again.
  bool clean = answer.HostStatus == kAdapterOk && answer.TargetStatus == kGood;
  block[srb::kStatus] = clean ? kDone : kDoneWithError;

  std::span<const uint8_t> sent, received;
  if (done.Phase == DataPhase::ToDevice) {
    // Shows only bytes the device took: of 64 copied for the trace, 16 appear when it reports 16
    // transferred.
    sent = traceOut.first(std::min<size_t>(traceOut.size(), answer.Transferred));
  }
  if (done.Phase == DataPhase::FromDevice) {
    received = done.Data.first(std::min<size_t>({TraceData_, answer.Transferred, done.Data.size()}));
  }
  Trace(block, done.Phase, ms, sense, sent, received, done.Slot);
}

// Finishes a request that never reached a device, hence the trace record without a time.
void Manager::Answer(RequestBlock& block, uint8_t status, uint8_t hostStatus, DataPhase phase, size_t slot) {
  block[srb::kHostStatus] = hostStatus;
  block[srb::kStatus] = status;
  Trace(block, phase, std::nullopt, {}, {}, {}, slot);
}

// Leaves the block alone, because in Call it may already hold the next request. Abort, which does
// own up to the block, sets the status itself.
void Manager::TakeBack() {
  Pending_.Device->Abort();
  Pending_ = InFlight{};
}

void Manager::Abort() {
  if (!Pending()) return;
  RequestBlock& block = *Pending_.Block;
  DataPhase phase = Pending_.Phase;
  uint64_t ms = platform::MonotonicMs() - Pending_.StartMs;
  // This empties Pending_, so the block, phase and elapsed time have to be read before it.
  TakeBack();
  block[srb::kStatus] = kAbortedByHost;
  // What was handed over is still worth seeing; nothing came back.
  Trace(block, phase, ms, {}, TraceOut_, {});
}

void Manager::ResetBus(uint8_t adapter) {
  // Requests on this adapter are ended before its devices see the reset, so their blocks read
  // kAbortedByHost; those on other adapters stay queued.
  if (Pending() && (*Pending_.Block)[srb::kAdapter] == adapter) Abort();
  for (auto request = Queue_.begin(); request != Queue_.end();) {
    if ((*request->Block)[srb::kAdapter] != adapter) {
      ++request;
      continue;
    }
    AbortQueuedAt(request);
    // The erase made the iterator invalid, so the scan starts over. It ends because each abort
    // shortens the queue.
    request = Queue_.begin();
  }
  for (const Slot& s : Slots_) {
    if (s.Adapter == adapter) s.Device->BusReset();
  }
}

// A trace failure comes first, on the error channel, followed by the devices' own texts in slot
// order.
std::vector<Notice> Manager::TakeNotices() {
  std::vector<Notice> notices;
  if (std::optional<std::string> failure = Trace_.TakeFailure()) {
    notices.push_back(Notice{Notice::Channel::Error, *failure});
  }
  for (const Slot& s : Slots_) {
    for (std::string& text : s.Device->TakeNotices()) notices.push_back(Notice{Notice::Channel::Console, std::move(text)});
  }
  return notices;
}

// Reads the statuses from the block itself, so callers that finish a request store them first. One
// record line is written, followed by a data line for each direction that has bytes.
void Manager::Trace(const RequestBlock& block, DataPhase phase, std::optional<uint64_t> ms,
                    std::span<const uint8_t> sense, std::span<const uint8_t> sent,
                    std::span<const uint8_t> received, size_t slot, bool issued) {
  if (!Trace_.IsOpen()) return;
  TraceRecord record;
  record.Adapter = block[srb::kAdapter];
  record.Id = block[srb::kTarget];
  record.Lun = block[srb::kLun];
  record.Reset = block[srb::kCommand] == kResetDevice;
  record.Cdb = CdbOf(block);
  record.Phase = phase;
  record.Length = GetLittleEndian(block, srb::kDataLength, 4);
  record.RequestStatus = block[srb::kStatus];
  record.HostStatus = block[srb::kHostStatus];
  record.TargetStatus = block[srb::kTargetStatus];
  record.Sense = sense;
  record.Ms = ms;
  if (slot != kNoSlot) record.Slot = static_cast<uint8_t>(slot);
  record.Issued = issued;
  Trace_.Write(TraceLine(record));
  if (!sent.empty()) Trace_.Write(TraceDataLine("OUT", sent));
  if (!received.empty()) Trace_.Write(TraceDataLine("IN", received));
}

}  // namespace scsimgr
