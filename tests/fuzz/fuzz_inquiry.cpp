// Fuzz target: the INQUIRY displays on inquiry data of any length and contents
// from a drive whose every answer is hostile (see scripted_drive.h). Byte 0 of
// the input picks the options typed; the rest is the drive's script.
#include <cstdint>
#include <cstdlib>
#include <iterator>
#include <string>

#include "bench.h"
#include "harness.h"
#include "scripted_drive.h"
#include "transport/aspi.h"

namespace {

constexpr const char* kOptions[] = {
    "", " /D", " /P", " /S", " /M", " /H", " /D /P /S /M /H", " /M,/S", " 0 /P /S", " /X",
    " /V:DI", " /V:BL", " /V:BDC", " /V:LBPV", " /V:C0", " /V:DI /V:BL /V:BDC /V:LBPV /V:SV",
};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::UseScriptedDrive();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return -1;
  fuzz::SetDriveScript({data + 1, size - 1});
  drvbench::Bench bench;
  fuzz::OpenScriptedManager(bench);
  fuzz::KnowTargetAs(bench, 5);
  fuzz::RunCommandLine(bench, std::string("INQUIRY") + kOptions[data[0] % std::size(kOptions)]);
  return 0;
}
