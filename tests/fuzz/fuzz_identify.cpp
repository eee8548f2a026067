// Fuzz target: the identification of a drive whose every answer is hostile (see
// scripted_drive.h for how the input becomes its answers): inquiry data, the
// serial and HDA number pages, mode data of any length and contents, the
// capacity. What identification leaves in TargetState then drives the address
// conversions by arithmetic and by the drive, and the drive heading is printed.
#include <cstdint>
#include <cstdlib>

#include "address/arithmetic.h"
#include "address/translation.h"
#include "bench.h"
#include "harness.h"
#include "scripted_drive.h"
#include "target/identify.h"
#include "transport/aspi.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::UseScriptedDrive();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::SetDriveScript({data, size});
  drvbench::Bench bench;
  fuzz::OpenScriptedManager(bench);
  bench.Target.HostAdapter = 0;
  bench.Target.TargetId = 0;
  target::IdentifyTarget(bench);
  target::PrintDriveHeading(bench);

  const target::TargetState& target = bench.Target;
  for (int64_t block : {int64_t{0}, int64_t{1}, target.MaxBlock, target.MaxBlock + (target.MaxBlock < INT64_MAX),
                        int64_t{-1}, int64_t{INT32_MAX}, int64_t{INT32_MIN}, int64_t{INT64_MAX}, int64_t{INT64_MIN}}) {
    address::Vector v = address::ArithmeticBlockToVector(target, static_cast<int32_t>(block));
    ArithmeticVectorToBlock(target, v);
    address::Vector wide = address::ArithmeticBlockToVector(target, block);
    ArithmeticWideVectorToBlock(target, wide);
  }
  ArithmeticVectorToBlock(target, address::Vector{target.MaxCylinder, target.MaxHead, target.MaxSector});
  ArithmeticVectorToBlock(target, address::Vector{INT32_MAX, INT32_MAX, INT32_MAX});
  ArithmeticVectorToBlock(target, address::Vector{INT32_MIN, -1, INT32_MIN});
  // The drive's own translation, on what is left of the script.
  int32_t cylinder = 0, head = 0, sector = 0;
  address::BlockToVector(bench, target.MaxBlock, cylinder, head, sector);
  address::VectorToBlock(bench, cylinder, head, sector);
  return 0;
}
