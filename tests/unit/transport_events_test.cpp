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
  SimBus Bus;
  std::vector<transport::TransportEvent> Events;
  Recorded() {
    Bus.Bench.Transport.Tell = [this](drvbench::Bench&, const transport::TransportEvent& event) { Events.push_back(event); };
  }
};

TEST(TransportEvents, AFailedRequestIsAnEventAndNoOutput) {
  struct Row {
    int16_t Adapter, Target;
    Kind EventKind;
    uint8_t Code;
  };
  const Row rows[] = {
      {0, 3, Kind::HostAdapterError, 0x11},  // an empty bus slot: selection time-out
      {1, SimBus::kDriveId, Kind::RequestError, 0x81},  // an adapter without entry
  };
  for (const Row& row : rows) {
    Recorded r;
    r.Bus.Bench.Target.HostAdapter = row.Adapter;
    r.Bus.Bench.Target.TargetId = row.Target;
    transport::BuildTestUnitReady(r.Bus.Bench, 0);
    EXPECT_TRUE(r.Bus.Bench.Transport.CommandFailed);
    ASSERT_EQ(r.Events.size(), 1u) << row.Code;
    EXPECT_EQ(r.Events[0].EventKind, row.EventKind);
    EXPECT_EQ(r.Events[0].Code, row.Code);
    EXPECT_FALSE(r.Bus.Bench.Transport.FailureReported) << "only the console's saying it counts";
    EXPECT_EQ(r.Bus.Report(), "");
    EXPECT_EQ(r.Bus.Console(), "");
  }
}

TEST(TransportEvents, ARequestTheDriveAnswersTellsNothing) {
  // The first answers CHECK CONDITION (the drive's unit attention after power-on),
  // with sense for the handler; the second GOOD.
  Recorded r;
  transport::BuildTestUnitReady(r.Bus.Bench, 0);
  EXPECT_TRUE(r.Bus.Bench.Transport.SenseValid);
  transport::BuildTestUnitReady(r.Bus.Bench, 0);
  EXPECT_FALSE(r.Bus.Bench.Transport.CommandFailed);
  EXPECT_TRUE(r.Events.empty());
}

TEST(TransportEvents, TheConsoleWordsEachEvent) {
  struct Row {
    transport::TransportEvent Event;
    const char* Report;
    const char* Console;
    bool FailureReported;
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
    console::SayTransportEvent(bus.Bench, row.Event);
    EXPECT_EQ(bus.Report(), row.Report) << static_cast<int>(row.Event.EventKind) << " " << int(row.Event.Code);
    EXPECT_EQ(bus.Console(), row.Console) << static_cast<int>(row.Event.EventKind) << " " << int(row.Event.Code);
    EXPECT_EQ(bus.Bench.Transport.FailureReported, row.FailureReported) << int(row.Event.Code);
  }
}

TEST(TransportEvents, ManagerAndDeviceErrorsGoToStandardError) {
  SimBus bus;
  testing::internal::CaptureStderr();
  console::SayTransportEvent(bus.Bench, {Kind::ManagerUnusable, 0, "SCSIMGR is \"none\""});
  console::SayTransportEvent(bus.Bench, {Kind::DeviceError, 0, "drive busy"});
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "drvbench: SCSIMGR is \"none\"\ndrive busy\n");
  EXPECT_EQ(bus.Console(), "");
}

}  // namespace
