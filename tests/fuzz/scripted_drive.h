// A drive whose every answer is fuzz input: status, sense and data, request by
// request. A target links scripted_drive.cpp and opens the console's SCSI manager
// with OpenScriptedManager: SCSIMGR's entry "0:0=sim:scripted" is then this drive
// instead of a simulated one.
//
// Each request takes its answer from the front of the script:
//   one byte, its low three bits the kind of answer:
//     0-3  GOOD; for a request with data in, two bytes of length (big-endian,
//          cut to the allocation) and that many data bytes
//     4    CHECK CONDITION: a byte of sense length (cut to the 252 bytes sense
//          data can have), the sense bytes
//     5    BUSY
//     6    a status byte and a host adapter status (00h, 11h to 14h by the byte)
//     7    no answer at all: the request hangs until the console gives up
// Bytes the script lacks read as 0, and a script that has run out answers GOOD
// with no data, so every request is answered.
#pragma once
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>

namespace drvbench {
struct Bench;
}
namespace scsimgr {
class Device;
}

namespace fuzz {

inline constexpr const char* kScriptedDriveTable = "0:0=sim:scripted";

// The answers of the requests from now on.
void SetDriveScript(std::span<const uint8_t> script);

// The device opener the manager is given: "sim:scripted" is the scripted drive,
// every other URI what it always is.
std::unique_ptr<scsimgr::Device> OpenScriptedDrive(std::string_view uri, std::string& error);

// Opens the bench's SCSI manager with that opener; aborts when it cannot.
void OpenScriptedManager(drvbench::Bench& bench);

}  // namespace fuzz
