// Fuzz target: READ DEFECT LIST on defect data of any length and contents, from
// a drive whose every answer is hostile (see scripted_drive.h): the lists shown
// with their track types and logical locations, or saved to files. Byte 0 picks
// the options, byte 1 the model class; the rest is the drive's script.
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <iterator>
#include <string>

#include "bench.h"
#include "harness.h"
#include "scripted_drive.h"
#include "transport/aspi.h"

namespace {

constexpr const char* kOptions[] = {"", " /P", " /G", " /B", " /S", " /P /G", " 0 /B", " /X"};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  fuzz::AbsolutePaths(argc, argv);
  fuzz::UseScriptedDrive();
  // /S saves the lists to PLIST.SAV and GLIST.SAV here.
  std::filesystem::current_path(fuzz::WorkDir());
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return -1;
  fuzz::SetDriveScript({data + 2, size - 2});
  drvbench::Bench bench;
  fuzz::OpenScriptedManager(bench);
  fuzz::KnowTargetAs(bench, data[1]);
  bench.Address.BlockMode = (data[0] & 0x80) == 0;
  fuzz::RunCommandLine(bench, std::string("READ DEFECT LIST") + kOptions[(data[0] & 0x7F) % std::size(kOptions)]);
  return 0;
}
