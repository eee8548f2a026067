// What the Linux sg driver reports of a finished command, mapped onto the request block.
#include <gtest/gtest.h>

#include <cerrno>

#include "scsimgr/request_block.h"
#include "scsimgr/sg/sg_status.h"

namespace {

using namespace scsimgr;

TEST(SgStatus, HostAndDriverBytesBecomeTheAdapterStatuses) {
  struct Case {
    uint16_t Host, Driver;
    uint8_t Expected;
  };
  const Case cases[] = {
      {0x00, 0x00, kAdapterOk},
      // Sense data with the status is no adapter error.
      {0x00, 0x08, kAdapterOk},
      {0x00, 0x18, kAdapterOk},             // a suggestion in the high nibble changes nothing
      {0x01, 0x00, kSelectionTimeout},      // DID_NO_CONNECT
      {0x03, 0x00, kSelectionTimeout},      // DID_TIME_OUT
      {0x04, 0x00, kSelectionTimeout},      // DID_BAD_TARGET
      {0x02, 0x00, kUnexpectedBusFree},     // DID_BUS_BUSY
      {0x05, 0x00, kUnexpectedBusFree},     // DID_ABORT
      {0x08, 0x00, kUnexpectedBusFree},     // DID_RESET
      {0x0E, 0x00, kUnexpectedBusFree},     // DID_TRANSPORT_DISRUPTED
      {0x06, 0x00, kPhaseSequenceFailure},  // DID_PARITY
      {0x07, 0x08, kPhaseSequenceFailure},  // DID_ERROR: the host byte wins over the driver byte
      {0x10, 0x00, kPhaseSequenceFailure},  // DID_TARGET_FAILURE
      {0xFF, 0x00, kPhaseSequenceFailure},  // a code newer than this table
      {0x00, 0x06, kUnexpectedBusFree},     // DRIVER_TIMEOUT
      {0x00, 0x04, kPhaseSequenceFailure},  // DRIVER_ERROR
  };
  for (const Case& c : cases) {
    EXPECT_EQ(sg::HostAdapterStatus(c.Host, c.Driver), c.Expected)
        << "host " << c.Host << " driver " << c.Driver;
  }
}

TEST(SgStatus, ARefusedCommandOnAVanishedDeviceIsASelectionTimeout) {
  EXPECT_EQ(sg::RefusedStatus(ENODEV), kSelectionTimeout);
  EXPECT_EQ(sg::RefusedStatus(ENXIO), kSelectionTimeout);
  EXPECT_EQ(sg::RefusedStatus(EPERM), kPhaseSequenceFailure);
  EXPECT_EQ(sg::RefusedStatus(ENOMEM), kPhaseSequenceFailure);
}

TEST(SgStatus, TheResidueIsTakenFromTheAllocationAndKeptInsideIt) {
  EXPECT_EQ(sg::TransferredBytes(512, 0), 512u);
  EXPECT_EQ(sg::TransferredBytes(255, 219), 36u);
  EXPECT_EQ(sg::TransferredBytes(255, 255), 0u);
  // A driver's residue larger than the transfer, or negative, never leaves the buffer.
  EXPECT_EQ(sg::TransferredBytes(100, 4096), 0u);
  EXPECT_EQ(sg::TransferredBytes(100, -20), 100u);
  EXPECT_EQ(sg::TransferredBytes(0, 8), 0u);
}

TEST(SgStatus, ANegativeResidueIsAnOverrun) {
  EXPECT_EQ(sg::WithOverrun(0x00, -924), 0x12);
  EXPECT_EQ(sg::WithOverrun(0x00, 0), 0x00);
  EXPECT_EQ(sg::WithOverrun(0x00, 36), 0x00);  // a short answer
  EXPECT_EQ(sg::WithOverrun(0x11, -20), 0x11);  // what the adapter saw stands
}

}  // namespace
