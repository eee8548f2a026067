/*
 * Keeps several SCSI requests in flight, each in a slot with its own block, CDB and 64 KiB of one
 * buffer pool. Take fills a slot from the transport state and hands it to the manager; Complete
 * waits for it, copies the slot back into that state and has it evaluated. A slot's index moves
 * between Free_, Order_ and Kept_, which together say who may use its buffer.
 */
#include "transport/request_queue.h"

#include <algorithm>
#include <span>
#include <utility>

#include "bench.h"
#include "platform/clock.h"
#include "platform/io_buffer.h"
#include "scsimgr/manager.h"
#include "transport/data_phase.h"
#include "transport/request_clock.h"

namespace transport {

namespace srb = scsimgr::srb;

// The depth is forced into 1 to 64: 0 gives one slot, 200 gives 64. Four slots take a pool of
// 262144 bytes.
RequestQueue::RequestQueue(drvbench::Bench& bench, size_t depth)
    : Bench_(bench),
      Transport_(bench.Transport),
      Slots_(std::clamp<size_t>(depth, 1, kMaxDepth)),
      Pool_(platform::MakeIoBuffer(Slots_.size() * kSlotBytes)) {
  // Filled downwards because Take pops from the back, so slot 0 goes out first.
  for (size_t s = Slots_.size(); s > 0; --s) Free_.push_back(s - 1);
  if (Transport_.Manager) Transport_.Manager->RegisterSlotBuffers({Pool_.get(), Slots_.size() * kSlotBytes}, kSlotBytes);
}

RequestQueue::~RequestQueue() {
  // Must precede the unregistering and the release of Pool_: requests in flight still use these
  // buffers.
  Drain();
  if (Transport_.Manager) Transport_.Manager->RegisterSlotBuffers({}, 0);
}

void TakeIntoQueue(RequestQueue& queue, Direction direction, int32_t timeoutSeconds) {
  queue.Take(direction, timeoutSeconds);
}

void RequestQueue::Take(Direction direction, int32_t timeoutSeconds) {
  TransportState& t = Transport_;
  const bool inKept = UseKept_ && Kept_;
  size_t s = 0;
  if (inKept) {
    s = *std::exchange(Kept_, std::nullopt);
  } else {
    // Needs a free slot, as back() on an empty vector is undefined; only a kept slot avoids this.
    s = Free_.back();
    Free_.pop_back();
  }
  Order_.push_back(s);
  Slot& slot = Slots_[s];
  slot.Direction = direction;
  slot.TimeoutSeconds = timeoutSeconds;
  // A held request still joins Order_, so it completes in its turn, as failed.
  slot.Held = t.RequestsHeld || !t.Manager;
  FillExecuteBlock(Bench_, slot.Block, t.Manager ? t.Manager->SlotHandle(s) : 0);
  slot.Cdb = t.CdbBuffer;
  slot.CdbLength = t.CdbLength;
  slot.DataLength = t.DataLength;
  slot.SenseLength = t.SenseLength;
  if (slot.Held) return;
  const uint32_t length = std::min<uint32_t>(t.DataLength, kSlotBytes);
  // A kept slot already holds the bytes to write; copying DataBuffer would overwrite them.
  if (direction == Direction::ToTarget && !inKept) std::copy_n(Bench_.DataBuffer.get(), length, SlotData(s));
  StartClock(t, platform::Now());
  slot.StartTime = t.StartTime;
  slot.StartMonthSeconds = t.StartMonthSeconds;
  std::span<const uint8_t> cdb(slot.Cdb.data(), slot.Block[srb::kCdbLength]);
  // The direction alone can mislead: VERIFY(10) without BytChk is passed as data out but gets
  // DataPhase::None.
  t.Manager->CallQueued(s, slot.Block, RealDataPhase(cdb, static_cast<uint16_t>(direction), t.DataLength));
}

bool RequestQueue::Wait(size_t s) {
  TransportState& t = Transport_;
  Slot& slot = Slots_[s];
  // The time-out counts from the issue, not from this wait, so the slot's own start is put back
  // into the shared clock.
  t.StartTime = slot.StartTime;
  t.StartMonthSeconds = slot.StartMonthSeconds;
  t.Expired = false;
  scsimgr::Manager& manager = *t.Manager;
  auto service = [&](uint64_t deadline) {
    const size_t before = manager.QueuedCount();
    manager.ServiceQueued(deadline);
    if (!Progress_ || InProgress_ || manager.QueuedCount() == before) return;
    // What the caller issues starts clocks of its own; this wait's clock is put back.
    const int32_t startTime = t.StartTime, startMonthSeconds = t.StartMonthSeconds;
    const bool expired = t.Expired;
    // Progress_ may itself wait on the queue; the flag keeps that inner wait from calling it
    // again.
    InProgress_ = true;
    Progress_();
    InProgress_ = false;
    t.StartTime = startTime;
    t.StartMonthSeconds = startMonthSeconds;
    t.Expired = expired;
  };
  if (WaitForRequest(t, slot.Block, slot.TimeoutSeconds, service)) return true;
  // The request that timed out is taken back at once; the device forgets it.
  manager.AbortQueued(s);
  return false;
}

void RequestQueue::ReleaseKept() {
  if (Kept_) Free_.push_back(*std::exchange(Kept_, std::nullopt));
}

bool RequestQueue::DoneCleanly(size_t s) {
  const Slot& slot = Slots_[s];
  // Tested first because a held slot may have no manager to service.
  if (slot.Held) return false;
  // A look at what has come in meanwhile, with a deadline already reached.
  if (slot.Block[srb::kStatus] == scsimgr::kPending) Transport_.Manager->ServiceQueued(platform::MonotonicMs());
  return slot.Block[srb::kStatus] == scsimgr::kDone;
}

bool RequestQueue::DoneBadly(size_t s) const {
  const Slot& slot = Slots_[s];
  const uint8_t status = slot.Block[srb::kStatus];
  // Reads the status as it stands, without servicing the manager.
  return slot.Held || (status != scsimgr::kPending && status != scsimgr::kDone);
}

void RequestQueue::Complete(size_t s, ReadData readData) {
  TransportState& t = Transport_;
  Slot& slot = Slots_[s];
  // The wait comes first: what the caller issues meanwhile takes free slots only.
  if (!slot.Held) Wait(s);
  // Looked up only after the wait, since Progress_ may have appended to Order_ meanwhile.
  Order_.erase(std::find(Order_.begin(), Order_.end(), s));
  ReleaseKept();
  if (readData == ReadData::KeptInSlot) {
    Kept_ = s;
  } else {
    Free_.push_back(s);
  }
  // CheckCompletion relies on cleared flags: a stale StatusReceived would send an adapter failure
  // on to the target status.
  t.CommandFailed = false;
  t.TimedOut = false;
  t.SenseValid = false;
  t.StatusReceived = false;
  t.RequestDirection = static_cast<uint16_t>(slot.Direction);
  t.RequestTimeout = slot.TimeoutSeconds;
  t.RequestWaited = true;
  t.CdbBuffer = slot.Cdb;
  t.CdbLength = slot.CdbLength;
  t.DataLength = slot.DataLength;
  t.SenseLength = slot.SenseLength;
  if (slot.Held) {
    t.CommandFailed = true;
    return;
  }
  t.RequestBlock = slot.Block;
  if (readData == ReadData::ToDataBuffer && slot.Direction == Direction::FromTarget &&
      slot.Block[srb::kStatus] != scsimgr::kAbortedByHost) {
    // The count reported is capped at the slot size: 512 copies 512 bytes, 131072 copies 65536.
    const uint32_t moved = std::min<uint32_t>(scsimgr::GetLittleEndian(slot.Block, srb::kTransferred, 4), kSlotBytes);
    std::copy_n(SlotData(s), moved, Bench_.DataBuffer.get());
  }
  // Comes after the data copy because REQUEST SENSE takes its sense from DataBuffer.
  CheckCompletion(Bench_);
  ShowManagerNotices(Bench_);
}

void RequestQueue::Drain() {
  // The outcome already evaluated (a failure about to be reported) keeps its flag.
  const bool expired = Transport_.Expired;
  ReleaseKept();
  // Nothing more is issued while the queue drains.
  InProgress_ = true;
  while (!Order_.empty()) {
    const size_t s = Order_.front();
    Order_.pop_front();
    // Freed before its wait, which is harmless while InProgress_ keeps Progress_ from issuing.
    Free_.push_back(s);
    if (!Slots_[s].Held) Wait(s);
  }
  InProgress_ = false;
  Transport_.Expired = expired;
}

}  // namespace transport
