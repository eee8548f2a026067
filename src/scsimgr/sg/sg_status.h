// What the Linux sg driver says of a finished command, in the request block's terms.
#pragma once
#include <cstdint>

namespace scsimgr::sg {

// The host adapter status for the driver's host byte (DID_) and driver byte (DRIVER_).
uint8_t HostAdapterStatus(uint16_t hostStatus, uint16_t driverStatus);
// The host adapter status of a command the driver would not take (write() failed with error).
uint8_t RefusedStatus(int error);
// The bytes the data phase moved: the allocation less the residue the driver reports,
// kept between 0 and the allocation whatever the residue says.
uint32_t TransferredBytes(uint32_t allocation, int32_t resid);
// The host adapter status with what the residue tells: a negative residue is the
// driver saying the device had more data than the allocation (an over-run), which
// the request block reports as one where the adapter itself saw nothing wrong.
uint8_t WithOverrun(uint8_t hostStatus, int32_t resid);

}  // namespace scsimgr::sg
