// The transport tells what happened to a request as events and prints nothing;
// the console words each event and counts the failures it reports.
#include <gtest/gtest.h>

#include <vector>

#include "bench.h"
#include "console/request_messages.h"
#include "transport/aspi.h"
#include "transport/builders.h"
#include "transport_test_support.h"

namespace {

using transport_test::SimBus;
using Kind = transport::TransportEvent::Kind;

struct Recorded {
  SimBus bus;
  std::vector<transport::TransportEvent> events;
  Recorded() {
    bus.bench.transport.Tell = [this](drvbench::Bench&, const transport::TransportEvent& event) { events.push_back(event); };
  }
};

TEST(TransportEvents, AFailedRequestIsAnEventAndNoOutput) {
  struct Row {
    int16_t adapter, target;
    Kind kind;
    uint8_t code;
  };
  const Row rows[] = {
      {0, 3, Kind::HostAdapterError, 0x11},  // an empty bus slot: selection time-out
      {1, SimBus::kDriveId, Kind::RequestError, 0x81},  // an adapter without entry
  };
  for (const Row& row : rows) {
    Recorded r;
    r.bus.bench.target.HostAdapter = row.adapter;
    r.bus.bench.target.TargetId = row.target;
    transport::BuildTestUnitReady(r.bus.bench, 0);
    EXPECT_TRUE(r.bus.bench.transport.CommandFailed);
    ASSERT_EQ(r.events.size(), 1u) << row.code;
    EXPECT_EQ(r.events[0].kind, row.kind);
    EXPECT_EQ(r.events[0].code, row.code);
    EXPECT_FALSE(r.bus.bench.transport.FailureReported) << "only the console's saying it counts";
    EXPECT_EQ(r.bus.Report(), "");
    EXPECT_EQ(r.bus.Console(), "");
  }
}

TEST(TransportEvents, ARequestTheDriveAnswersTellsNothing) {
  // The first answers CHECK CONDITION (the drive's unit attention after power-on),
  // with sense for the handler; the second GOOD.
  Recorded r;
  transport::BuildTestUnitReady(r.bus.bench, 0);
  EXPECT_TRUE(r.bus.bench.transport.SenseValid);
  transport::BuildTestUnitReady(r.bus.bench, 0);
  EXPECT_FALSE(r.bus.bench.transport.CommandFailed);
  EXPECT_TRUE(r.events.empty());
}

TEST(TransportEvents, TheConsoleWordsEachEvent) {
  struct Row {
    transport::TransportEvent event;
    const char* report;
    const char* console;
    bool failureReported;
  };
  const Row rows[] = {
      {{Kind::TimedOut, 0, {}}, "", "ERROR: Command timed out\n", true},
      {{Kind::HostAdapterError, 0x12, {}}, "Data OverRun/UnderRun\n", "", true},
      // A code without a text of its own is left to the handler.
      {{Kind::HostAdapterError, 0x20, {}}, "", "", false},
      {{Kind::RequestError, 0x02, {}}, "WARNING: SCSI aborted\n", "", true},
      {{Kind::RequestError, 0x05, {}}, "", "ERROR: Other error\nError Number = 5\n", true},
      {{Kind::TargetStatus, 0x18, {}}, "Reservation Conflict\n", "", true},
      {{Kind::TargetStatus, 0x28, {}}, "Unknown SCSI Status\n", "", true},
      {{Kind::BusChosen, 0, "Using the built-in drives"}, "", "Using the built-in drives\n", false},
  };
  for (const Row& row : rows) {
    SimBus bus;
    console::SayTransportEvent(bus.bench, row.event);
    EXPECT_EQ(bus.Report(), row.report) << static_cast<int>(row.event.kind) << " " << int(row.event.code);
    EXPECT_EQ(bus.Console(), row.console) << static_cast<int>(row.event.kind) << " " << int(row.event.code);
    EXPECT_EQ(bus.bench.transport.FailureReported, row.failureReported) << int(row.event.code);
  }
}

TEST(TransportEvents, ManagerAndDeviceErrorsGoToStandardError) {
  SimBus bus;
  testing::internal::CaptureStderr();
  console::SayTransportEvent(bus.bench, {Kind::ManagerUnusable, 0, "SCSIMGR is \"none\""});
  console::SayTransportEvent(bus.bench, {Kind::DeviceError, 0, "drive busy"});
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "drvbench: SCSIMGR is \"none\"\ndrive busy\n");
  EXPECT_EQ(bus.Console(), "");
}

}  // namespace
