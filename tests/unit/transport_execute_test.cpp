// Requests executed through the manager on a simulated drive: completion, sense,
// faults, time-outs, the data going straight to and from DataBuffer.
#include <gtest/gtest.h>

#include <algorithm>
#include <ctime>
#include <fstream>
#include <numeric>
#include <optional>

#include "bench.h"
#include "platform/clock.h"
#include "scsimgr/manager.h"
#include "transport/aspi.h"
#include "transport/builders.h"
#include "transport_test_support.h"

namespace {

using transport_test::SimBus;

// How long a call took on the real clock. A loaded machine lengthens it by the
// time the thread stood ready while the processors served others (its schedstat);
// upper bounds on the call's own waits leave that out, lower bounds do not.
class Stopwatch {
 public:
  Stopwatch() : StartMs_(platform::MonotonicMs()), QueuedStartMs_(QueuedMs()) {}
  uint64_t Ms() const { return platform::MonotonicMs() - StartMs_; }
  uint64_t UnqueuedMs() const {
    const uint64_t ms = Ms();
    return ms - std::min(ms, QueuedMs() - QueuedStartMs_);
  }

 private:
  static uint64_t QueuedMs() {
    std::ifstream stat("/proc/thread-self/schedstat");
    unsigned long long runNs = 0, queuedNs = 0;
    return stat >> runNs >> queuedNs ? queuedNs / 1000000 : 0;
  }
  uint64_t StartMs_, QueuedStartMs_;
};

// The drive reports the power-on reset to the first command that minds it.
void ClearPowerOnAttention(SimBus& bus) {
  transport::BuildTestUnitReady(bus.Bench, 0);
  transport::BuildTestUnitReady(bus.Bench, 0);
  ASSERT_FALSE(bus.Bench.Transport.CommandFailed) << bus.Report();
}

TEST(ExecuteScsi, FillsTheRequestBlockInItsLayout) {
  SimBus bus;
  transport::TransportState& t = bus.Bench.Transport;
  bus.Bench.Target.HostAdapter = 0;
  bus.Bench.Target.Lun = 0;
  transport::BuildInquiry(bus.Bench, 0, 36, false, 0);
  const auto& b = t.RequestBlock;
  EXPECT_EQ(b[0], 0x02) << "execute SCSI I/O";
  EXPECT_EQ(b[2], 0);
  EXPECT_EQ(b[3], 0) << "request flags";
  EXPECT_EQ(b[8], SimBus::kDriveId);
  EXPECT_EQ(b[9], 0);
  EXPECT_EQ(b[10], 36);
  EXPECT_EQ(b[11] | b[12] | b[13], 0);
  EXPECT_EQ(b[14], 122) << "sense allocation: the block's 192 bytes less 64 less the 6-byte CDB";
  EXPECT_EQ(b[15] | b[16], 0) << "offset 0 of the data buffer";
  EXPECT_EQ(b[17] | b[18] << 8, bus.Bench.Transport.Manager->BufferHandle());
  EXPECT_EQ(b[23], 6);
  EXPECT_EQ(b[64], 0x12);
  EXPECT_EQ(b[68], 36);
  EXPECT_EQ(b[1], 0x01) << "completed without error";
  EXPECT_FALSE(t.CommandFailed);
  EXPECT_EQ(t.SenseLength, 122);
  // The inquiry data went straight into DataBuffer.
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(bus.Bench.DataBuffer.get()) + 8, 8), "ZENQUIST");
}

TEST(ExecuteScsi, AnEmptyBusSlotIsASelectionTimeout) {
  SimBus bus;
  bus.Bench.Target.TargetId = 3;
  transport::BuildTestUnitReady(bus.Bench, 0);
  const transport::TransportState& t = bus.Bench.Transport;
  EXPECT_EQ(t.RequestBlock[1], 0x04);
  EXPECT_EQ(t.RequestBlock[24], 0x11);
  EXPECT_TRUE(t.CommandFailed);
  EXPECT_FALSE(t.SenseValid);
  EXPECT_FALSE(t.TimedOut);
  EXPECT_EQ(bus.Report(), "Selection Timeout\n");
}

TEST(ExecuteScsi, AnAdapterWithoutEntryIsAnInvalidHostAdapter) {
  SimBus bus;
  bus.Bench.Target.HostAdapter = 1;
  transport::BuildTestUnitReady(bus.Bench, 0);
  EXPECT_EQ(bus.Bench.Transport.RequestBlock[1], 0x81);
  EXPECT_TRUE(bus.Bench.Transport.CommandFailed);
  EXPECT_EQ(bus.Report(), "Invalid Host Adapter number\n");
}

TEST(ExecuteScsi, CheckConditionCopiesTheSenseTheDriveReturned) {
  SimBus bus;
  // The first TEST UNIT READY after power-on is answered with the reset attention.
  transport::BuildTestUnitReady(bus.Bench, 0);
  const transport::TransportState& t = bus.Bench.Transport;
  EXPECT_TRUE(t.CommandFailed);
  EXPECT_TRUE(t.SenseValid);
  EXPECT_EQ(t.RequestBlock[25], 0x02);
  EXPECT_EQ(t.SenseBuffer[0] & 0x7F, 0x70);
  EXPECT_EQ(t.SenseBuffer[2] & 0x0F, 0x06);
  EXPECT_EQ(t.SenseBuffer[12], 0x29);
  EXPECT_TRUE(std::equal(t.SenseBuffer.begin(), t.SenseBuffer.begin() + 122, t.RequestBlock.begin() + 70));
  EXPECT_EQ(bus.Report(), "") << "CHECK CONDITION has no text of its own";
}

TEST(ExecuteScsi, ACheckFaultOnReadCapacityGivesItsSenseBehindTheTenByteCdb) {
  SimBus bus("check = 0x25:3/11/00");
  ClearPowerOnAttention(bus);
  transport::BuildReadCapacity(bus.Bench, 0, false, 0);
  const transport::TransportState& t = bus.Bench.Transport;
  EXPECT_TRUE(t.CommandFailed);
  EXPECT_TRUE(t.SenseValid);
  EXPECT_EQ(t.SenseLength, 118);
  EXPECT_EQ(t.SenseBuffer[2] & 0x0F, 0x03);
  EXPECT_EQ(t.SenseBuffer[12], 0x11);
  EXPECT_EQ(t.SenseBuffer[13], 0x00);
  EXPECT_TRUE(std::equal(t.SenseBuffer.begin(), t.SenseBuffer.begin() + 118, t.RequestBlock.begin() + 74));
}

TEST(ExecuteScsi, RequestSenseTakesTheSenseFromTheDataBuffer) {
  SimBus bus;
  transport::BuildTestUnitReady(bus.Bench, 0);  // leaves the reset attention's sense with the drive
  bus.Bench.Transport.SenseBuffer.fill(0xEE);
  std::fill_n(bus.Bench.DataBuffer.get(), 255, 0xEE);
  transport::BuildRequestSense(bus.Bench, 0, 255);
  const transport::TransportState& t = bus.Bench.Transport;
  EXPECT_FALSE(t.CommandFailed) << bus.Report();
  EXPECT_TRUE(t.SenseValid);
  EXPECT_EQ(t.SenseLength, 122);
  // The drive's answer, and nothing of the buffer behind it.
  const size_t returned = t.SenseBuffer[7] + 8u;
  EXPECT_EQ(t.SenseReturned, returned);
  EXPECT_TRUE(std::equal(t.SenseBuffer.begin(), t.SenseBuffer.begin() + returned, bus.Bench.DataBuffer.get()));
  EXPECT_TRUE(std::all_of(t.SenseBuffer.begin() + returned, t.SenseBuffer.begin() + 122, [](uint8_t b) { return b == 0; }));
  EXPECT_EQ(t.SenseBuffer[0] & 0x7F, 0x70);
  EXPECT_EQ(t.SenseBuffer[122], 0xEE) << "only SenseLength bytes are copied";
}

TEST(ExecuteScsi, ABusyTargetIsReportedAndNoSenseIsCopied) {
  SimBus bus("busy = 0x12");
  transport::BuildInquiry(bus.Bench, 0, 36, false, 0);
  const transport::TransportState& t = bus.Bench.Transport;
  EXPECT_TRUE(t.CommandFailed);
  EXPECT_FALSE(t.SenseValid);
  EXPECT_TRUE(t.StatusReceived);
  EXPECT_EQ(t.RequestBlock[25], 0x08);
  EXPECT_EQ(bus.Report(), "Busy\n");
}

TEST(ExecuteScsi, AReservationConflictIsReported) {
  SimBus bus("conflict = 0x25");
  transport::BuildReadCapacity(bus.Bench, 0, false, 0);
  EXPECT_TRUE(bus.Bench.Transport.CommandFailed);
  EXPECT_EQ(bus.Report(), "Reservation Conflict\n");
}

TEST(ExecuteScsi, DataGoesStraightToTheDriveAndBack) {
  SimBus bus;
  ClearPowerOnAttention(bus);
  uint8_t* data = bus.Bench.DataBuffer.get();
  std::iota(data, data + 1024, uint8_t{7});
  transport::BuildWrite10(bus.Bench, 0, 2, 100);
  ASSERT_FALSE(bus.Bench.Transport.CommandFailed) << bus.Report();
  std::fill_n(data, 1024, 0);
  transport::BuildRead10(bus.Bench, 0, 2, 100);
  ASSERT_FALSE(bus.Bench.Transport.CommandFailed) << bus.Report();
  for (size_t i = 0; i < 1024; ++i) ASSERT_EQ(data[i], static_cast<uint8_t>(7 + i)) << i;
}

TEST(ExecuteScsi, AHungRequestTimesOutByTheWholeSecondRuleAndIsTakenBack) {
  SimBus bus("hang = 0x00");
  bus.Bench.Output.ReportChannel.OpenNull();
  transport::TransportState& t = bus.Bench.Transport;
  t.CdbBuffer.fill(0);
  t.CdbLength = 6;
  t.DataLength = 0;
  Stopwatch watch;
  std::clock_t cpuStart = std::clock();
  transport::ExecuteScsi(bus.Bench, transport::Direction::None, 0, true);
  uint64_t took = watch.UnqueuedMs();
  // The wait sleeps; it does not spin on the clock.
  EXPECT_LT(std::clock() - cpuStart, CLOCKS_PER_SEC / 10);
  EXPECT_TRUE(t.CommandFailed);
  EXPECT_TRUE(t.TimedOut);
  EXPECT_FALSE(t.SenseValid);
  EXPECT_EQ(bus.Console(), "ERROR: Command timed out\n");
  // Time-out 0 expires when the whole-second reading first moves on: within a second.
  EXPECT_LE(took, 1500u);
  EXPECT_FALSE(t.Manager->Pending()) << "a request that timed out is aborted";
  EXPECT_EQ(t.RequestBlock[1], 0x02);

  Stopwatch second;
  ExecuteScsi(bus.Bench, transport::Direction::None, 1, true);
  EXPECT_TRUE(t.TimedOut);
  // Time-out 1 needs a whole-second difference of 2: more than one second, less than two.
  EXPECT_GE(second.Ms(), 1000u);
  EXPECT_LE(second.UnqueuedMs(), 2500u);

  // The drive answers the next request as if nothing had happened.
  transport::BuildInquiry(bus.Bench, 0, 36, false, 0);
  EXPECT_FALSE(t.CommandFailed);
  EXPECT_FALSE(t.TimedOut);
}

TEST(ExecuteScsi, NoWaitReturnsAtOnceAndTheCallerWaitsLater) {
  SimBus bus("hang = 0x3B");
  bus.Bench.Output.ReportChannel.OpenNull();
  transport::TransportState& t = bus.Bench.Transport;
  Stopwatch watch;
  transport::BuildWriteBuffer(bus.Bench, 0, 5, 64, false);
  EXPECT_LT(watch.UnqueuedMs(), 200u);
  EXPECT_FALSE(t.CommandFailed) << "nothing is known before the wait";
  EXPECT_FALSE(t.TimedOut);
  EXPECT_TRUE(t.Manager->Pending());
  EXPECT_EQ(t.RequestBlock[1], 0x00);
  transport::WaitForCompletion(bus.Bench, 0);
  transport::CheckCompletion(bus.Bench);
  EXPECT_TRUE(t.TimedOut);
  EXPECT_TRUE(t.CommandFailed);
  EXPECT_FALSE(t.Manager->Pending());
}

TEST(ExecuteScsi, ARequestCompletesAfterTheTimeTheDriveTakes) {
  SimBus bus("slow_ms = 300");
  ClearPowerOnAttention(bus);
  transport::TransportState& t = bus.Bench.Transport;
  std::iota(bus.Bench.DataBuffer.get(), bus.Bench.DataBuffer.get() + 64, uint8_t{1});
  Stopwatch watch;
  transport::BuildWriteBuffer(bus.Bench, 0, 2, 64, false);
  EXPECT_TRUE(t.Manager->Pending());
  EXPECT_EQ(t.RequestBlock[1], 0x00) << "not complete before the drive's time";
  transport::WaitForCompletion(bus.Bench, 30);
  transport::CheckCompletion(bus.Bench);
  EXPECT_FALSE(t.TimedOut);
  EXPECT_FALSE(t.CommandFailed) << bus.Report();
  EXPECT_EQ(t.RequestBlock[1], 0x01);
  EXPECT_GE(watch.Ms(), 300u);
  EXPECT_LT(watch.UnqueuedMs(), 900u) << "the wait ends with the completion, not at a second boundary";

  // What WRITE BUFFER sent is in the drive's buffer.
  std::fill_n(bus.Bench.DataBuffer.get(), 64, 0);
  transport::BuildReadBuffer(bus.Bench, 0, 2, 64);
  ASSERT_FALSE(t.CommandFailed) << bus.Report();
  for (int i = 0; i < 64; ++i) EXPECT_EQ(bus.Bench.DataBuffer[i], i + 1) << i;
}

TEST(ExecuteScsi, ARequestNeverWaitedForIsTakenBackBeforeTheBlockIsReused) {
  SimBus bus("hang = 0x3B");
  transport::TransportState& t = bus.Bench.Transport;
  transport::BuildWriteBuffer(bus.Bench, 0, 5, 64, false);
  ASSERT_TRUE(t.Manager->Pending());
  transport::BuildInquiry(bus.Bench, 0, 36, false, 0);
  EXPECT_FALSE(t.CommandFailed) << bus.Report();
  EXPECT_FALSE(t.Manager->Pending());
  EXPECT_EQ(t.RequestBlock[64], 0x12);
}

TEST(ExecuteScsi, ALunOtherThanZeroGoesToTheDrive) {
  SimBus bus;
  bus.Bench.Target.Lun = 1;
  transport::BuildTestUnitReady(bus.Bench, 1);
  const transport::TransportState& t = bus.Bench.Transport;
  EXPECT_EQ(t.RequestBlock[9], 1);
  EXPECT_TRUE(t.SenseValid) << "the drive itself answers for a LUN it does not have";
  EXPECT_EQ(t.SenseBuffer[2] & 0x0F, 0x05);
  EXPECT_EQ(t.SenseBuffer[12], 0x25);
  EXPECT_EQ(bus.Report(), "");
}

TEST(ExecuteScsi, WithoutAManagerNoAdapterAnswers) {
  drvbench::Bench bench;
  bench.Output.ReportChannel.OpenNull();
  transport::BuildTestUnitReady(bench, 0);
  EXPECT_TRUE(bench.Transport.CommandFailed);
  EXPECT_EQ(bench.Transport.RequestBlock[1], 0x81);
}

TEST(ResetDevice, ResetsTheDriveWhichReportsItToTheNextCommand) {
  SimBus bus;
  ClearPowerOnAttention(bus);
  bus.Bench.Transport.SenseValid = true;
  transport::ResetDevice(bus.Bench);
  const transport::TransportState& t = bus.Bench.Transport;
  EXPECT_FALSE(t.CommandFailed) << bus.Report();
  EXPECT_FALSE(t.SenseValid);
  EXPECT_EQ(t.RequestBlock[0], 0x04);
  EXPECT_EQ(t.RequestBlock[8], SimBus::kDriveId);
  transport::BuildTestUnitReady(bus.Bench, 0);
  EXPECT_TRUE(t.SenseValid);
  EXPECT_EQ(t.SenseBuffer[2] & 0x0F, 0x06);
  EXPECT_EQ(t.SenseBuffer[12], 0x29);
}

TEST(ResetDevice, AnEmptySlotIsASelectionTimeout) {
  SimBus bus;
  bus.Bench.Target.TargetId = 5;
  transport::ResetDevice(bus.Bench);
  EXPECT_TRUE(bus.Bench.Transport.CommandFailed);
  EXPECT_EQ(bus.Report(), "Selection Timeout\n");
}

TEST(ResetBus, ResetsEveryDriveOnTheAdapter) {
  SimBus bus;
  ClearPowerOnAttention(bus);
  transport::ResetBus(bus.Bench);
  transport::BuildTestUnitReady(bus.Bench, 0);
  EXPECT_TRUE(bus.Bench.Transport.SenseValid);
  EXPECT_EQ(bus.Bench.Transport.SenseBuffer[12], 0x29);
}

TEST(HostAdapterInquiry, AnswersWhatTheAdapterSaidAndPrintsNothing) {
  SimBus bus;
  std::optional<transport::AdapterInquiry> adapter = transport::HostAdapterInquiry(bus.Bench);
  EXPECT_FALSE(bus.Bench.Transport.CommandFailed);
  ASSERT_TRUE(adapter);
  EXPECT_EQ(adapter->AdapterCount, 1);
  EXPECT_EQ(adapter->InitiatorId, 7);
  EXPECT_EQ(adapter->ManagerId, "DRVBENCH SCSIMGR");
  EXPECT_EQ(adapter->AdapterId, "SIMULATED BUS   ");
  EXPECT_EQ(bus.Report(), "");
}

TEST(HostAdapterInquiry, AnAdapterWithoutEntryShowsOnlyTheMessage) {
  SimBus bus;
  bus.Bench.Target.HostAdapter = 2;
  EXPECT_FALSE(transport::HostAdapterInquiry(bus.Bench));
  EXPECT_TRUE(bus.Bench.Transport.CommandFailed);
  EXPECT_EQ(bus.Report(), "Invalid Host Adapter number\n");
}

}  // namespace
