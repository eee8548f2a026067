// Fuzz target: ACCESS LOGS on log data of any length and contents, from a drive
// whose every answer is hostile (see scripted_drive.h): the walk of the log's
// entries and the tables of access counters, data errors and hardware errors.
// Byte 0 picks the options, byte 1 the model class; the rest is the drive's
// script, and also what the data buffer holds before the command, for /D, which
// shows the log data already there.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <iterator>
#include <string>

#include "bench.h"
#include "harness.h"
#include "scripted_drive.h"
#include "transport/aspi.h"

namespace {

constexpr const char* kOptions[] = {"", " /P", " /V", " /P /V", " /D", " /D /V", " 0", " /X"};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::UseScriptedDrive();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return -1;
  fuzz::SetDriveScript({data + 2, size - 2});
  drvbench::Bench bench;
  fuzz::OpenScriptedManager(bench);
  std::copy_n(data + 2, std::min(size - 2, drvbench::kDataBufferSize), bench.DataBuffer.get());
  fuzz::KnowTargetAs(bench, data[1]);
  bench.Address.BlockMode = (data[0] & 0x80) == 0;
  fuzz::RunCommandLine(bench, std::string("ACCESS LOGS") + kOptions[(data[0] & 0x7F) % std::size(kOptions)]);
  return 0;
}
