// The SCSI manager: what the DOS SCSI manager was. It owns the host adapter table
// (SCSIMGR) and the devices behind it, takes the console's request block,
// reads the request from it and writes the outcome back into it: host adapter
// status, target status, the sense area and the request status, the status last.
//
// Requests complete in the background of the console's wait: the console hands a
// block over with Call and then lets the manager run with Service until the request
// status in the block is no longer 00h or its own deadline has come. One request is
// in flight at a time through that block.
//
// The sweeps and the disk copy keep several requests in flight: each in a request
// slot of its own (a request block, a data buffer of the pool registered for the
// slots, a time-out the console keeps), handed over with CallQueued and run with
// ServiceQueued. A device takes as many at once as its queue holds; the manager
// holds the others back, in the order they came, until one completes.
#pragma once
#include <cstdint>
#include <deque>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "scsimgr/device.h"
#include "scsimgr/request_block.h"
#include "scsimgr/trace.h"

namespace scsimgr {

// What the environment tells the manager.
struct Settings {
  std::optional<std::string> Table;        // SCSIMGR; unset: the built-in bus
  std::filesystem::path BuiltinDir;        // where the built-in drives live; empty: nowhere to put them
  std::string TraceFile;                   // DRVBENCH_TRACE; empty: no trace
  std::optional<std::string> TraceData;    // DRVBENCH_TRACE_DATA
  DeviceOpener OpenDevice = scsimgr::OpenDevice;   // what opens each URI of the table
};

// SCSIMGR, DRVBENCH_TRACE and DRVBENCH_TRACE_DATA, and the built-in drives under
// $XDG_DATA_HOME/drvbench/sim (else $HOME/.local/share/drvbench/sim).
Settings SettingsFromEnvironment();

// How the manager names itself in the host adapter inquiry (16 characters).
constexpr char kManagerIdentity[] = "DRVBENCH SCSIMGR";
// The SCSI ID the host adapters themselves use on their buses.
constexpr uint8_t kInitiatorId = 7;

// A line for the user from the manager or a device, once.
struct Notice {
  enum class Channel { Console, Error };   // the console, or standard error
  Channel Channel = Channel::Console;
  std::string Text;
};

class Manager {
 public:
  // Opens every device of the table (or makes and opens the built-in bus) and the
  // trace, and registers the data buffer every request's data pointer refers to.
  // Null with the reason in error when the table is unusable. notice is a line for
  // the user, set when the built-in bus is used. SCSIMGR_CHAP_SECRET is taken out of
  // the environment, usable table or not, once the devices have read it.
  static std::unique_ptr<Manager> Open(const Settings& settings, std::span<uint8_t> dataBuffer,
                                       std::string& notice, std::string& error);
  ~Manager();
  Manager(const Manager&) = delete;
  Manager& operator=(const Manager&) = delete;

  // The handle a request block's data pointer carries (after offset 0) for the
  // registered data buffer.
  uint16_t BufferHandle() const { return kBufferHandle; }

  // Takes the request in the block, as the DOS manager's entry point did. A request
  // the manager can answer itself (host adapter inquiry, no such adapter, empty bus
  // slot, malformed block) is complete on return. phase is the real data phase of an
  // execute request; it is not part of the block. The block must stay where it is
  // until its request status is no longer 00h or it has been aborted.
  void Call(RequestBlock& block, DataPhase phase);
  // Lets the pending request run until it completes or the monotonic deadline
  // (platform::MonotonicMs) passes. Blocks; with nothing pending it just waits.
  void Service(uint64_t deadlineMs);
  bool Pending() const { return Pending_.Block != nullptr; }
  // Takes the pending request back (a request that timed out): the device forgets it
  // and the block's request status becomes 02h (aborted by the host).
  void Abort();
  // A reset signal on the bus of one host adapter: every device on it is reset, and a
  // request pending there is aborted.
  void ResetBus(uint8_t adapter);
  // The most request slots there are.
  static constexpr size_t kMaxSlots = 64;
  // The data buffers of the request slots: slot s uses slotBytes bytes from s x
  // slotBytes of the pool, reached through the handle SlotHandle(s). An empty pool
  // takes the registration back; no queued request may be pending then.
  void RegisterSlotBuffers(std::span<uint8_t> pool, size_t slotBytes);
  uint16_t SlotHandle(size_t slot) const { return static_cast<uint16_t>(kFirstSlotHandle + slot); }
  // Takes the execute request in the block of request slot `slot` (below kMaxSlots,
  // not in use), as Call does: answered on return when the manager can answer it
  // itself, else queued for its device.
  void CallQueued(size_t slot, RequestBlock& block, DataPhase phase);
  // Lets the queued requests run until one of them completes or the deadline passes.
  void ServiceQueued(uint64_t deadlineMs);
  // Takes a queued request back (it timed out): its status becomes 02h.
  void AbortQueued(size_t slot);
  size_t QueuedCount() const { return Queue_.size(); }
  // What the devices and the trace have to tell the user since the last call: the
  // console shows these after each request.
  std::vector<Notice> TakeNotices();

 private:
  static constexpr uint16_t kBufferHandle = 0x0001;
  static constexpr uint16_t kFirstSlotHandle = 0x0100;
  static constexpr size_t kNoSlot = kMaxSlots;

  struct Slot {
    uint8_t Adapter = 0;
    uint8_t Id = 0;
    std::unique_ptr<scsimgr::Device> Device;
  };
  struct InFlight {
    RequestBlock* Block = nullptr;
    scsimgr::Device* Device = nullptr;
    DataPhase Phase = DataPhase::None;
    std::span<uint8_t> Data;
    uint64_t StartMs = 0;
    size_t Slot = kNoSlot;            // a request slot, or the single request block
    bool Sent = false;                // handed to the device (a queued one may wait for room)
    std::vector<uint8_t> TraceOut;    // a queued request's first bytes sent, for the trace
  };

  Manager(std::vector<Slot> slots, std::span<uint8_t> dataBuffer);
  // The devices of the table (or of the built-in bus), opened.
  static bool OpenSlots(const Settings& settings, std::vector<Slot>& slots, std::string& notice, std::string& error);
  bool OpenTrace(const Settings& settings, std::string& error);
  bool HasAdapter(uint8_t adapter) const;
  Device* Find(uint8_t adapter, uint8_t id) const;
  void AnswerInquiry(RequestBlock& block) const;
  // The device and data of an execute request; null after the manager answered it.
  Device* Admit(RequestBlock& block, DataPhase phase, std::span<uint8_t>& data, size_t slot = kNoSlot);
  void StartIo(RequestBlock& block, DataPhase phase);
  void SendWaiting();
  void SendQueued(InFlight& request);
  void StartReset(RequestBlock& block);
  bool ResolveData(const RequestBlock& block, std::span<uint8_t>& data) const;
  void Complete(InFlight& done, const DeviceAnswer& answer, std::span<const uint8_t> traceOut);
  void Answer(RequestBlock& block, uint8_t status, uint8_t hostStatus, DataPhase phase, size_t slot = kNoSlot);
  void TakeBack();
  void AbortQueuedAt(std::deque<InFlight>::iterator request);
  void Trace(const RequestBlock& block, DataPhase phase, std::optional<uint64_t> ms, std::span<const uint8_t> sense,
             std::span<const uint8_t> sent, std::span<const uint8_t> received, size_t slot = kNoSlot,
             bool issued = false);

  std::vector<Slot> Slots_;
  std::span<uint8_t> Buffer_;
  InFlight Pending_;
  std::span<uint8_t> SlotPool_;
  size_t SlotBytes_ = 0;
  std::deque<InFlight> Queue_;      // the queued requests, in the order they came
  TraceFile Trace_;
  size_t TraceData_ = 0;
  std::vector<uint8_t> TraceOut_;   // the first bytes sent, kept from hand-over to completion
};

}  // namespace scsimgr
