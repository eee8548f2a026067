#include "scsimgr/sg/sg_status.h"

#include <cerrno>

#include "scsimgr/request_block.h"

namespace scsimgr::sg {

namespace {

// The host adapter statuses a DOS adapter could give are four; the Linux host
// byte tells more. A target that never answered is a selection time-out; a command
// the bus or the transport lost under it is an unexpected bus free; what is left
// (parity, the driver's own errors, a target failure) is a phase sequence failure,
// the adapter's catch-all.
struct HostByteRow {
  uint16_t HostByte;
  uint8_t Status;
};

constexpr HostByteRow kHostBytes[] = {
    {0x00, kAdapterOk},             // DID_OK
    {0x01, kSelectionTimeout},      // DID_NO_CONNECT
    {0x02, kUnexpectedBusFree},     // DID_BUS_BUSY
    {0x03, kSelectionTimeout},      // DID_TIME_OUT: low-level drivers report a selection nobody answered so too
    {0x04, kSelectionTimeout},      // DID_BAD_TARGET
    {0x05, kUnexpectedBusFree},     // DID_ABORT
    {0x08, kUnexpectedBusFree},     // DID_RESET
    {0x0B, kUnexpectedBusFree},     // DID_SOFT_ERROR
    {0x0C, kUnexpectedBusFree},     // DID_IMM_RETRY
    {0x0D, kUnexpectedBusFree},     // DID_REQUEUE
    {0x0E, kUnexpectedBusFree},     // DID_TRANSPORT_DISRUPTED
    {0x0F, kUnexpectedBusFree},     // DID_TRANSPORT_FAILFAST
    {0x14, kUnexpectedBusFree},     // DID_TRANSPORT_MARGINAL
};

constexpr uint16_t kDriverByteMask = 0x0F;
constexpr uint16_t kDriverOk = 0x00, kDriverSense = 0x08, kDriverTimeout = 0x06;

}  // namespace

uint8_t HostAdapterStatus(uint16_t hostStatus, uint16_t driverStatus) {
  if (hostStatus != 0) {
    for (const HostByteRow& row : kHostBytes) {
      if (row.HostByte == hostStatus) return row.Status;
    }
    return kPhaseSequenceFailure;
  }
  // DRIVER_SENSE only says that sense data came with the status.
  switch (driverStatus & kDriverByteMask) {
    case kDriverOk:
    case kDriverSense:
      return kAdapterOk;
    case kDriverTimeout:
      return kUnexpectedBusFree;
    default:
      return kPhaseSequenceFailure;
  }
}

uint8_t RefusedStatus(int error) {
  // The device has gone away (unplugged, its driver unbound): nothing answers there.
  if (error == ENODEV || error == ENXIO) return kSelectionTimeout;
  // Too many commands queued, no memory, a command the kernel does not let this user
  // send (vendor commands need CAP_SYS_RAWIO), a transfer the adapter cannot take.
  return kPhaseSequenceFailure;
}

uint8_t WithOverrun(uint8_t hostStatus, int32_t resid) {
  return hostStatus == kAdapterOk && resid < 0 ? kDataOverrun : hostStatus;
}

uint32_t TransferredBytes(uint32_t allocation, int32_t resid) {
  if (resid <= 0) return allocation;
  if (static_cast<uint32_t>(resid) >= allocation) return 0;
  return allocation - static_cast<uint32_t>(resid);
}

}  // namespace scsimgr::sg
