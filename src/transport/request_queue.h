// Queued commands: up to a queue depth of requests in flight at once, each in a
// request slot of its own (a request block, a data buffer, its own start and
// time-out), for the sweeps and the disk copy. Every other command goes through
// the single request block.
//
// A command is built as always (a builder writes CdbBuffer, CdbLength and
// DataLength and executes it) inside Issue, and the execution hands it to a free
// slot instead of the request block; data to the drive is taken from DataBuffer
// then. Requests complete in the order they were issued: CompleteOldest waits for
// the oldest and evaluates it the way a single request is evaluated, so that the
// transport flags, the sense and DataBuffer read as after that command alone.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <vector>

#include "platform/io_buffer.h"
#include "transport/aspi.h"
#include "transport/transport_state.h"

namespace drvbench {
struct Bench;
}

namespace transport {

class RequestQueue {
 public:
  static constexpr size_t kMaxDepth = 64;

  RequestQueue(drvbench::Bench& bench, size_t depth);
  // What is still in flight is waited for (or aborted at its time-out), unevaluated.
  ~RequestQueue();
  RequestQueue(const RequestQueue&) = delete;
  RequestQueue& operator=(const RequestQueue&) = delete;

  size_t InFlight() const { return Order_.size(); }
  bool Full() const { return Free_.empty(); }

  // Runs build, a builder call, and queues the command it writes. The queue must not be full.
  template <typename Build>
  void Issue(Build&& build) {
    RequestQueue* outer = Transport_.Queue;
    Transport_.Queue = this;
    build();
    Transport_.Queue = outer;
  }
  // Runs build and queues the command it writes in the slot CompleteOldest kept,
  // with the data that slot holds (what a read brought, written on without a copy).
  template <typename Build>
  void IssueInKeptSlot(Build&& build) {
    UseKept_ = Kept_.has_value();
    Issue(build);
    UseKept_ = false;
  }
  // Where the data of a read goes once it is evaluated: to DataBuffer, or nowhere
  // yet (its slot is kept for IssueInKeptSlot, until the next CompleteOldest).
  enum class ReadData { ToDataBuffer, KeptInSlot };
  // Waits for the oldest request and evaluates it into the transport flags.
  // Something must be in flight.
  void CompleteOldest(ReadData readData = ReadData::ToDataBuffer) { Complete(Order_.front(), readData); }
  // The same for the request in a slot that is in flight (LastSlot after its Issue).
  void Complete(size_t slot, ReadData readData = ReadData::ToDataBuffer);
  size_t LastSlot() const { return Order_.back(); }
  // Whether the request in the slot has completed cleanly by now; never waits.
  bool DoneCleanly(size_t slot);
  // Whether it has come back with anything but a clean completion; never waits.
  bool DoneBadly(size_t slot) const;
  // Called whenever a wait of the queue has seen a request complete: the caller
  // may issue more meanwhile (the disk copy starts the writes of reads that came
  // in). It is not called from within itself.
  void OnProgress(std::function<void()> progress) { Progress_ = std::move(progress); }
  // Waits for every request in flight (aborting each one that times out) without
  // evaluating any: what a failure leaves to finish before it is reported.
  void Drain();

 private:
  struct Slot {
    scsimgr::RequestBlock Block{};
    std::array<uint8_t, scsimgr::srb::kMaxCdbLength> Cdb{};
    uint16_t CdbLength = 0;
    uint32_t DataLength = 0;
    uint16_t SenseLength = 0;
    transport::Direction Direction = transport::Direction::None;
    int32_t TimeoutSeconds = 0;
    int32_t StartTime = 0, StartMonthSeconds = 0;
    bool Held = false;  // requests were held: it never reached the manager
  };
  friend void TakeIntoQueue(RequestQueue& queue, Direction direction, int32_t timeoutSeconds);

  void Take(Direction direction, int32_t timeoutSeconds);
  // Waits for the slot's request; false when it timed out (it is aborted then).
  bool Wait(size_t slot);
  uint8_t* SlotData(size_t slot) { return Pool_.get() + slot * kSlotBytes; }
  void ReleaseKept();

  static constexpr size_t kSlotBytes = 65536;
  drvbench::Bench& Bench_;
  TransportState& Transport_;
  std::vector<Slot> Slots_;
  platform::IoBuffer Pool_;
  std::deque<size_t> Order_;   // the slots in flight, oldest first
  std::vector<size_t> Free_;
  std::optional<size_t> Kept_;   // a completed read's slot, held for IssueInKeptSlot
  bool UseKept_ = false;
  std::function<void()> Progress_;
  bool InProgress_ = false;
};

// ExecuteScsi's way into the queue of the sweep that builds the command.
void TakeIntoQueue(RequestQueue& queue, Direction direction, int32_t timeoutSeconds);

}  // namespace transport
