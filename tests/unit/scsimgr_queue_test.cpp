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
  std::vector<uint8_t> blocks;   // byte 5 of each CDB handed over, in order
  int outstanding = 0;
  int mostOutstanding = 0;
  int aborts = 0;
};

class OneAtATime final : public scsimgr::Device {
 public:
  OneAtATime(DeviceLog& log, int failAt) : log_(log), failAt_(failAt) {}
  void Submit(const scsimgr::DeviceRequest& request) override {
    block_ = request.cdb[5];
    log_.blocks.push_back(block_);
    log_.mostOutstanding = std::max(log_.mostOutstanding, ++log_.outstanding);
    if (!request.data.empty()) request.data[0] = block_;
    answer_ = scsimgr::DeviceAnswer{};
    answer_.transferred = static_cast<uint32_t>(request.data.size());
    if (block_ == failAt_) {
      answer_.targetStatus = scsimgr::kCheckCondition;
      answer_.sense[0] = 0x70;
      answer_.sense[2] = 0x03;
      answer_.senseLength = 18;
    }
  }
  void SubmitReset() override {}
  bool Service(uint64_t, scsimgr::DeviceAnswer& answer) override {
    if (log_.outstanding == 0) return false;
    --log_.outstanding;
    answer = answer_;
    return true;
  }
  void Abort() override {
    ++log_.aborts;
    log_.outstanding = 0;
  }
  void BusReset() override {}
  std::string_view AdapterName() const override { return "TEST BUS"; }

 private:
  DeviceLog& log_;
  int failAt_;
  uint8_t block_ = 0;
  scsimgr::DeviceAnswer answer_;
};

struct QueueBench {
  explicit QueueBench(int failAt = -1) {
    transport_test::CaptureOutput(bench, temp.path());
    scsimgr::Settings settings;
    settings.table = "0:0=sim:/unused";  // the opener below makes the device
    settings.traceFile = (temp.path() / "trace.txt").string();
    settings.openDevice = [this, failAt](std::string_view, std::string&) {
      return std::make_unique<OneAtATime>(log, failAt);
    };
    std::string notice, error;
    bench.transport.Manager =
        scsimgr::Manager::Open(settings, std::span<uint8_t>(bench.DataBuffer.get(), drvbench::kDataBufferSize), notice, error);
    EXPECT_TRUE(bench.transport.Manager) << error;
    bench.target.HostAdapter = 0;
    bench.target.TargetId = 0;
    bench.target.Lun = 0;
    bench.target.BlockLength = 512;
  }
  std::vector<std::string> SentAndDone() {
    std::vector<std::string> lines;
    std::string text = transport_test::ReadText(temp.path() / "trace.txt");
    for (size_t start = 0; start < text.size();) {
      size_t end = text.find('\n', start);
      std::string line = text.substr(start, end - start);
      lines.push_back(line.substr(line.find("SLOT"), 6) + (line.find("SENT") != std::string::npos ? " sent" : " done"));
      start = end + 1;
    }
    return lines;
  }
  TempDir temp;
  DeviceLog log;
  drvbench::Bench bench;
};

TEST(RequestQueue, ADeviceWithoutAQueueGetsOneRequestAtATimeInTheOrderIssued) {
  QueueBench q;
  {
    transport::RequestQueue queue(q.bench, 3);
    for (uint8_t block = 10; block < 13; ++block) queue.Issue([&] { transport::BuildRead10(q.bench, 0, 1, block); });
    EXPECT_TRUE(queue.Full());
    // Only the first went to the device; the manager holds the others back.
    EXPECT_EQ(q.log.blocks, (std::vector<uint8_t>{10}));
    for (uint8_t block = 10; block < 13; ++block) {
      queue.CompleteOldest();
      EXPECT_FALSE(q.bench.transport.CommandFailed);
      // DataBuffer holds the data of the command just evaluated.
      EXPECT_EQ(q.bench.DataBuffer[0], block);
    }
    EXPECT_EQ(queue.InFlight(), 0u);
  }
  EXPECT_EQ(q.log.blocks, (std::vector<uint8_t>{10, 11, 12}));
  EXPECT_EQ(q.log.mostOutstanding, 1);
  EXPECT_EQ(q.SentAndDone(), (std::vector<std::string>{"SLOT 0 sent", "SLOT 0 done", "SLOT 1 sent", "SLOT 1 done",
                                                        "SLOT 2 sent", "SLOT 2 done"}));
}

TEST(RequestQueue, AFailureIsEvaluatedForItsOwnCommandAndDrainingLeavesItsSense) {
  QueueBench q(11);
  transport::RequestQueue queue(q.bench, 3);
  q.bench.DataBuffer[0] = 0xEE;
  for (uint8_t block = 10; block < 13; ++block) queue.Issue([&] { transport::BuildRead10(q.bench, 0, 1, block); });
  queue.CompleteOldest();
  EXPECT_FALSE(q.bench.transport.CommandFailed);
  queue.CompleteOldest();
  EXPECT_TRUE(q.bench.transport.CommandFailed);
  EXPECT_TRUE(q.bench.transport.SenseValid);
  EXPECT_EQ(q.bench.transport.CdbBuffer[5], 11);
  queue.Drain();
  EXPECT_EQ(queue.InFlight(), 0u);
  // The command still in flight completed; what the failure left stays as it was.
  EXPECT_EQ(q.log.blocks, (std::vector<uint8_t>{10, 11, 12}));
  EXPECT_TRUE(q.bench.transport.CommandFailed);
  EXPECT_EQ(q.bench.transport.CdbBuffer[5], 11);
  EXPECT_EQ(q.bench.transport.SenseBuffer[2], 0x03);
  EXPECT_EQ(q.bench.DataBuffer[0], 11);
}

TEST(ManagerQueue, ARequestHeldBackIsAbortedWithoutReachingTheDevice) {
  QueueBench q;
  scsimgr::Manager& manager = *q.bench.transport.Manager;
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
  EXPECT_EQ(q.log.blocks, (std::vector<uint8_t>{20}));
  EXPECT_EQ(q.log.aborts, 0);
  EXPECT_EQ(manager.QueuedCount(), 0u);

  // A slot's handle beyond the pool registered is a malformed request.
  scsimgr::PutLittleEndian(blocks[0], scsimgr::srb::kDataPointer + 2, manager.SlotHandle(2), 2);
  blocks[0][scsimgr::srb::kStatus] = 0;
  manager.CallQueued(2, blocks[0], scsimgr::DataPhase::FromDevice);
  EXPECT_EQ(blocks[0][scsimgr::srb::kStatus], scsimgr::kInvalidRequest);
  manager.RegisterSlotBuffers({}, 0);
}

}  // namespace
