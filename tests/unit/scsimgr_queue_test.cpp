// Queued requests: the manager's request slots in front of a device that takes one
// request at a time, and the console's queue that issues and evaluates them.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "bench.h"
#include "scsimgr/manager.h"
#include "transport/builders.h"
#include "transport/request_queue.h"
#include "transport_test_support.h"

namespace {

using transport_test::TempDir;

// A device without a queue of its own: each request is answered at the next
// Service; a READ(10) answers with its block number in the first data byte, and
// the block in failAt with CHECK CONDITION (MEDIUM ERROR).
struct DeviceLog {
  std::vector<uint8_t> Blocks;   // byte 5 of each CDB handed over, in order
  int Outstanding = 0;
  int MostOutstanding = 0;
  int Aborts = 0;
};

class OneAtATime final : public scsimgr::Device {
 public:
  OneAtATime(DeviceLog& log, int failAt) : Log_(log), FailAt_(failAt) {}
  void Submit(const scsimgr::DeviceRequest& request) override {
    Block_ = request.Cdb[5];
    Log_.Blocks.push_back(Block_);
    Log_.MostOutstanding = std::max(Log_.MostOutstanding, ++Log_.Outstanding);
    if (!request.Data.empty()) request.Data[0] = Block_;
    Answer_ = scsimgr::DeviceAnswer{};
    Answer_.Transferred = static_cast<uint32_t>(request.Data.size());
    if (Block_ == FailAt_) {
      Answer_.TargetStatus = scsimgr::kCheckCondition;
      Answer_.Sense[0] = 0x70;
      Answer_.Sense[2] = 0x03;
      Answer_.SenseLength = 18;
    }
  }
  void SubmitReset() override {}
  bool Service(uint64_t, scsimgr::DeviceAnswer& answer) override {
    if (Log_.Outstanding == 0) return false;
    --Log_.Outstanding;
    answer = Answer_;
    return true;
  }
  void Abort() override {
    ++Log_.Aborts;
    Log_.Outstanding = 0;
  }
  void BusReset() override {}
  std::string_view AdapterName() const override { return "TEST BUS"; }

 private:
  DeviceLog& Log_;
  int FailAt_;
  uint8_t Block_ = 0;
  scsimgr::DeviceAnswer Answer_;
};

struct QueueBench {
  explicit QueueBench(int failAt = -1) {
    transport_test::CaptureOutput(Bench, Temp.Path());
    scsimgr::Settings settings;
    settings.Table = "0:0=sim:/unused";  // the opener below makes the device
    settings.TraceFile = (Temp.Path() / "trace.txt").string();
    settings.OpenDevice = [this, failAt](std::string_view, std::string&) {
      return std::make_unique<OneAtATime>(Log, failAt);
    };
    std::string notice, error;
    Bench.Transport.Manager =
        scsimgr::Manager::Open(settings, std::span<uint8_t>(Bench.DataBuffer.get(), drvbench::kDataBufferSize), notice, error);
    EXPECT_TRUE(Bench.Transport.Manager) << error;
    Bench.Target.HostAdapter = 0;
    Bench.Target.TargetId = 0;
    Bench.Target.Lun = 0;
    Bench.Target.BlockLength = 512;
  }
  std::vector<std::string> SentAndDone() {
    std::vector<std::string> lines;
    std::string text = transport_test::ReadText(Temp.Path() / "trace.txt");
    for (size_t start = 0; start < text.size();) {
      size_t end = text.find('\n', start);
      std::string line = text.substr(start, end - start);
      lines.push_back(line.substr(line.find("SLOT"), 6) + (line.find("SENT") != std::string::npos ? " sent" : " done"));
      start = end + 1;
    }
    return lines;
  }
  TempDir Temp;
  DeviceLog Log;
  drvbench::Bench Bench;
};

TEST(RequestQueue, ADeviceWithoutAQueueGetsOneRequestAtATimeInTheOrderIssued) {
  QueueBench q;
  {
    transport::RequestQueue queue(q.Bench, 3);
    for (uint8_t block = 10; block < 13; ++block) queue.Issue([&] { transport::BuildRead10(q.Bench, 0, 1, block); });
    EXPECT_TRUE(queue.Full());
    // Only the first went to the device; the manager holds the others back.
    EXPECT_EQ(q.Log.Blocks, (std::vector<uint8_t>{10}));
    for (uint8_t block = 10; block < 13; ++block) {
      queue.CompleteOldest();
      EXPECT_FALSE(q.Bench.Transport.CommandFailed);
      // DataBuffer holds the data of the command just evaluated.
      EXPECT_EQ(q.Bench.DataBuffer[0], block);
    }
    EXPECT_EQ(queue.InFlight(), 0u);
  }
  EXPECT_EQ(q.Log.Blocks, (std::vector<uint8_t>{10, 11, 12}));
  EXPECT_EQ(q.Log.MostOutstanding, 1);
  EXPECT_EQ(q.SentAndDone(), (std::vector<std::string>{"SLOT 0 sent", "SLOT 0 done", "SLOT 1 sent", "SLOT 1 done",
                                                        "SLOT 2 sent", "SLOT 2 done"}));
}

TEST(RequestQueue, AFailureIsEvaluatedForItsOwnCommandAndDrainingLeavesItsSense) {
  QueueBench q(11);
  transport::RequestQueue queue(q.Bench, 3);
  q.Bench.DataBuffer[0] = 0xEE;
  for (uint8_t block = 10; block < 13; ++block) queue.Issue([&] { transport::BuildRead10(q.Bench, 0, 1, block); });
  queue.CompleteOldest();
  EXPECT_FALSE(q.Bench.Transport.CommandFailed);
  queue.CompleteOldest();
  EXPECT_TRUE(q.Bench.Transport.CommandFailed);
  EXPECT_TRUE(q.Bench.Transport.SenseValid);
  EXPECT_EQ(q.Bench.Transport.CdbBuffer[5], 11);
  queue.Drain();
  EXPECT_EQ(queue.InFlight(), 0u);
  // The command still in flight completed; what the failure left stays as it was.
  EXPECT_EQ(q.Log.Blocks, (std::vector<uint8_t>{10, 11, 12}));
  EXPECT_TRUE(q.Bench.Transport.CommandFailed);
  EXPECT_EQ(q.Bench.Transport.CdbBuffer[5], 11);
  EXPECT_EQ(q.Bench.Transport.SenseBuffer[2], 0x03);
  EXPECT_EQ(q.Bench.DataBuffer[0], 11);
}

TEST(ManagerQueue, ARequestHeldBackIsAbortedWithoutReachingTheDevice) {
  QueueBench q;
  scsimgr::Manager& manager = *q.Bench.Transport.Manager;
  std::vector<uint8_t> pool(2 * 512);
  manager.RegisterSlotBuffers(pool, 512);
  std::array<scsimgr::RequestBlock, 2> blocks{};
  for (size_t s = 0; s < 2; ++s) {
    scsimgr::RequestBlock& block = blocks[s];
    block[scsimgr::srb::kCommand] = scsimgr::kExecuteIo;
    block[scsimgr::srb::kCdbLength] = 10;
    block[scsimgr::srb::kCdb] = 0x28;
    block[scsimgr::srb::kCdb + 5] = static_cast<uint8_t>(20 + s);
    scsimgr::PutLittleEndian(block, scsimgr::srb::kDataLength, 512, 4);
    scsimgr::PutLittleEndian(block, scsimgr::srb::kDataPointer + 2, manager.SlotHandle(s), 2);
    manager.CallQueued(s, block, scsimgr::DataPhase::FromDevice);
  }
  EXPECT_EQ(manager.QueuedCount(), 2u);
  manager.AbortQueued(1);
  EXPECT_EQ(blocks[1][scsimgr::srb::kStatus], scsimgr::kAbortedByHost);
  manager.ServiceQueued(0);
  EXPECT_EQ(blocks[0][scsimgr::srb::kStatus], scsimgr::kDone);
  EXPECT_EQ(pool[0], 20);
  EXPECT_EQ(q.Log.Blocks, (std::vector<uint8_t>{20}));
  EXPECT_EQ(q.Log.Aborts, 0);
  EXPECT_EQ(manager.QueuedCount(), 0u);

  // A slot's handle beyond the pool registered is a malformed request.
  scsimgr::PutLittleEndian(blocks[0], scsimgr::srb::kDataPointer + 2, manager.SlotHandle(2), 2);
  blocks[0][scsimgr::srb::kStatus] = 0;
  manager.CallQueued(2, blocks[0], scsimgr::DataPhase::FromDevice);
  EXPECT_EQ(blocks[0][scsimgr::srb::kStatus], scsimgr::kInvalidRequest);
  manager.RegisterSlotBuffers({}, 0);
}

// A device with a queue that, like an iSCSI session, puts a request on its
// connection only when the device is serviced, and answers it at the service after.
class SendsWhenServiced final : public scsimgr::Device {
 public:
  SendsWhenServiced(std::vector<int>& wire, int id) : Wire_(wire), Id_(id) {}
  size_t QueueDepth() const override { return 4; }
  void SubmitQueued(uint32_t tag, const scsimgr::DeviceRequest&) override {
    Tag_ = tag;
    Queued_ = true;
  }
  void ServiceNow() override {
    if (!Queued_ || OnWire_) return;
    OnWire_ = true;
    Wire_.push_back(Id_);
  }
  bool ServiceQueued(uint64_t, uint32_t& tag, scsimgr::DeviceAnswer& answer) override {
    if (!OnWire_) {
      ServiceNow();
      return false;
    }
    tag = Tag_;
    answer = scsimgr::DeviceAnswer{};
    Queued_ = OnWire_ = false;
    return true;
  }
  void Submit(const scsimgr::DeviceRequest&) override {}
  void SubmitReset() override {}
  bool Service(uint64_t, scsimgr::DeviceAnswer&) override { return false; }
  void Abort() override {}
  void BusReset() override {}
  std::string_view AdapterName() const override { return "TEST BUS"; }

 private:
  std::vector<int>& Wire_;
  int Id_;
  uint32_t Tag_ = 0;
  bool Queued_ = false, OnWire_ = false;
};

// The disk copy waits on its source while a write is queued for the destination:
// the wait must not leave that write unsent until the destination is waited on.
TEST(ManagerQueue, AWaitOnOneDeviceSendsWhatIsQueuedForTheOthers) {
  TempDir temp;
  std::vector<int> wire;
  scsimgr::Settings settings;
  settings.Table = "0:0=sim:/source 0:1=sim:/destination";
  settings.OpenDevice = [&](std::string_view uri, std::string&) {
    return std::make_unique<SendsWhenServiced>(wire, uri.ends_with("source") ? 0 : 1);
  };
  std::vector<uint8_t> buffer(512);
  std::string notice, error;
  auto manager = scsimgr::Manager::Open(settings, buffer, notice, error);
  ASSERT_TRUE(manager) << error;
  std::vector<uint8_t> pool(2 * 512);
  manager->RegisterSlotBuffers(pool, 512);
  std::array<scsimgr::RequestBlock, 2> blocks{};
  for (size_t s = 0; s < 2; ++s) {
    scsimgr::RequestBlock& block = blocks[s];
    block[scsimgr::srb::kCommand] = scsimgr::kExecuteIo;
    block[scsimgr::srb::kTarget] = static_cast<uint8_t>(s);
    block[scsimgr::srb::kCdbLength] = 10;
    block[scsimgr::srb::kCdb] = s == 0 ? 0x28 : 0x2A;
    scsimgr::PutLittleEndian(block, scsimgr::srb::kDataLength, 512, 4);
    scsimgr::PutLittleEndian(block, scsimgr::srb::kDataPointer + 2, manager->SlotHandle(s), 2);
    manager->CallQueued(s, block, s == 0 ? scsimgr::DataPhase::FromDevice : scsimgr::DataPhase::ToDevice);
  }
  // The source's read is the oldest, so the source is waited on; the write to the
  // destination went out first all the same.
  manager->ServiceQueued(0);
  EXPECT_EQ(wire, (std::vector<int>{1, 0}));
  EXPECT_EQ(blocks[0][scsimgr::srb::kStatus], scsimgr::kPending);
  manager->ServiceQueued(0);
  EXPECT_EQ(blocks[0][scsimgr::srb::kStatus], scsimgr::kDone);
  EXPECT_EQ(blocks[1][scsimgr::srb::kStatus], scsimgr::kPending);
  manager->ServiceQueued(0);
  EXPECT_EQ(blocks[1][scsimgr::srb::kStatus], scsimgr::kDone);
  manager->RegisterSlotBuffers({}, 0);
}

}  // namespace
