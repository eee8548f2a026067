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

RequestQueue::RequestQueue(drvbench::Bench& bench, size_t depth)
    : bench_(bench),
      transport_(bench.transport),
      slots_(std::clamp<size_t>(depth, 1, kMaxDepth)),
      pool_(platform::MakeIoBuffer(slots_.size() * kSlotBytes)) {
  for (size_t s = slots_.size(); s > 0; --s) free_.push_back(s - 1);
  if (transport_.Manager) transport_.Manager->RegisterSlotBuffers({pool_.get(), slots_.size() * kSlotBytes}, kSlotBytes);
}

RequestQueue::~RequestQueue() {
  Drain();
  if (transport_.Manager) transport_.Manager->RegisterSlotBuffers({}, 0);
}

void TakeIntoQueue(RequestQueue& queue, Direction direction, int32_t timeoutSeconds) {
  queue.Take(direction, timeoutSeconds);
}

void RequestQueue::Take(Direction direction, int32_t timeoutSeconds) {
  TransportState& t = transport_;
  const bool inKept = useKept_ && kept_;
  size_t s = 0;
  if (inKept) {
    s = *std::exchange(kept_, std::nullopt);
  } else {
    s = free_.back();
    free_.pop_back();
  }
  order_.push_back(s);
  Slot& slot = slots_[s];
  slot.direction = direction;
  slot.timeoutSeconds = timeoutSeconds;
  slot.held = t.RequestsHeld || !t.Manager;
  FillExecuteBlock(bench_, slot.block, t.Manager ? t.Manager->SlotHandle(s) : 0);
  slot.cdb = t.CdbBuffer;
  slot.cdbLength = t.CdbLength;
  slot.dataLength = t.DataLength;
  slot.senseLength = t.SenseLength;
  if (slot.held) return;
  const uint32_t length = std::min<uint32_t>(t.DataLength, kSlotBytes);
  if (direction == Direction::ToTarget && !inKept) std::copy_n(bench_.DataBuffer.get(), length, SlotData(s));
  StartClock(t, platform::Now());
  slot.startTime = t.StartTime;
  slot.startMonthSeconds = t.StartMonthSeconds;
  std::span<const uint8_t> cdb(slot.cdb.data(), slot.block[srb::kCdbLength]);
  t.Manager->CallQueued(s, slot.block, RealDataPhase(cdb, static_cast<uint16_t>(direction), t.DataLength));
}

bool RequestQueue::Wait(size_t s) {
  TransportState& t = transport_;
  Slot& slot = slots_[s];
  t.StartTime = slot.startTime;
  t.StartMonthSeconds = slot.startMonthSeconds;
  t.Expired = false;
  scsimgr::Manager& manager = *t.Manager;
  auto service = [&](uint64_t deadline) {
    const size_t before = manager.QueuedCount();
    manager.ServiceQueued(deadline);
    if (!progress_ || inProgress_ || manager.QueuedCount() == before) return;
    // What the caller issues starts clocks of its own; this wait's clock is put back.
    const int32_t startTime = t.StartTime, startMonthSeconds = t.StartMonthSeconds;
    const bool expired = t.Expired;
    inProgress_ = true;
    progress_();
    inProgress_ = false;
    t.StartTime = startTime;
    t.StartMonthSeconds = startMonthSeconds;
    t.Expired = expired;
  };
  if (WaitForRequest(t, slot.block, slot.timeoutSeconds, service)) return true;
  // The request that timed out is taken back at once; the device forgets it.
  manager.AbortQueued(s);
  return false;
}

void RequestQueue::ReleaseKept() {
  if (kept_) free_.push_back(*std::exchange(kept_, std::nullopt));
}

bool RequestQueue::DoneCleanly(size_t s) {
  const Slot& slot = slots_[s];
  if (slot.held) return false;
  // A look at what has come in meanwhile, with a deadline already reached.
  if (slot.block[srb::kStatus] == scsimgr::kPending) transport_.Manager->ServiceQueued(platform::MonotonicMs());
  return slot.block[srb::kStatus] == scsimgr::kDone;
}

bool RequestQueue::DoneBadly(size_t s) const {
  const Slot& slot = slots_[s];
  const uint8_t status = slot.block[srb::kStatus];
  return slot.held || (status != scsimgr::kPending && status != scsimgr::kDone);
}

void RequestQueue::Complete(size_t s, ReadData readData) {
  TransportState& t = transport_;
  Slot& slot = slots_[s];
  // The wait comes first: what the caller issues meanwhile takes free slots only.
  if (!slot.held) Wait(s);
  order_.erase(std::find(order_.begin(), order_.end(), s));
  ReleaseKept();
  if (readData == ReadData::KeptInSlot) {
    kept_ = s;
  } else {
    free_.push_back(s);
  }
  t.CommandFailed = false;
  t.TimedOut = false;
  t.SenseValid = false;
  t.StatusReceived = false;
  t.RequestDirection = static_cast<uint16_t>(slot.direction);
  t.RequestTimeout = slot.timeoutSeconds;
  t.RequestWaited = true;
  t.CdbBuffer = slot.cdb;
  t.CdbLength = slot.cdbLength;
  t.DataLength = slot.dataLength;
  t.SenseLength = slot.senseLength;
  if (slot.held) {
    t.CommandFailed = true;
    return;
  }
  t.RequestBlock = slot.block;
  if (readData == ReadData::ToDataBuffer && slot.direction == Direction::FromTarget &&
      slot.block[srb::kStatus] != scsimgr::kAbortedByHost) {
    const uint32_t moved = std::min<uint32_t>(scsimgr::GetLittleEndian(slot.block, srb::kTransferred, 4), kSlotBytes);
    std::copy_n(SlotData(s), moved, bench_.DataBuffer.get());
  }
  CheckCompletion(bench_);
  ShowManagerNotices(bench_);
}

void RequestQueue::Drain() {
  // The outcome already evaluated (a failure about to be reported) keeps its flag.
  const bool expired = transport_.Expired;
  ReleaseKept();
  // Nothing more is issued while the queue drains.
  inProgress_ = true;
  while (!order_.empty()) {
    const size_t s = order_.front();
    order_.pop_front();
    free_.push_back(s);
    if (!slots_[s].held) Wait(s);
  }
  inProgress_ = false;
  transport_.Expired = expired;
}

}  // namespace transport
