// Fuzz target: the MODE SENSE display of any mode data, in both header forms
// (MODE SENSE(6) for every page, MODE SENSE(10) for the manufacturing page 21h
// asked for alone), from a drive whose every answer is hostile (see
// scripted_drive.h). Byte 0 picks the page control and the page asked for, byte 1
// the model class; the rest is the drive's script.
#include <cstdint>
#include <cstdlib>
#include <iterator>
#include <string>

#include "bench.h"
#include "harness.h"
#include "scripted_drive.h"
#include "transport/aspi.h"

namespace {

// 63 all pages, 0 the block descriptor alone, the decoded pages, the
// manufacturing page, a vendor page printed as bytes.
constexpr int kPages[] = {63, 0, 1, 2, 3, 4, 8, 9, 10, 0x21, 0x22, 0x23, 0x25, 0x3E};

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
  fuzz::KnowTargetAs(bench, data[1]);
  const int control = data[0] >> 6;
  const int page = kPages[(data[0] & 0x3F) % std::size(kPages)];
  fuzz::RunCommandLine(bench, "MODE SENSE " + std::to_string(control) + "," + std::to_string(page));
  return 0;
}
