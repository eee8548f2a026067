// What the fuzz targets share: a private work directory, simulated drives that are
// put back to their first state before every input, and the product
// identifications of every model class.
#pragma once
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

namespace platform {
class Terminal;
}

namespace drvbench {
struct Bench;
}

namespace fuzz {

// A fresh directory under $TMPDIR (else /tmp), made at the first call and removed
// when the process ends.
const std::filesystem::path& WorkDir();

// Makes the paths among the fuzzer's arguments (corpus directories, inputs,
// -artifact_prefix=, -exact_artifact_path=, -dict=) absolute, for a target that
// changes its current directory.
void AbsolutePaths(int* argc, char*** argv);

// Sends what the console writes to standard output to /dev/null, unless
// FUZZ_SHOW_OUTPUT is set (to watch an input being replayed).
void QuietScreen();

// Environment every target sets before anything runs: the virtual clock, so that
// no wait takes real time, and no shell or printer that could do anything.
void SafeEnvironment();

// One simulated drive of the work directory.
struct SimDrive {
  uint8_t Id = 0;           // SCSI ID on adapter 0
  std::string Product;      // picks the model class
  uint32_t Blocks = 0;
  // A smaller disk of the model's make: this many cylinders (reserved ones
  // included) and heads in one zone of the model's first zone's sectors. A drive
  // lays its defects out on every track whenever it is opened, and a target that
  // opens its drives for every input spends its time there otherwise. 0: the
  // model's own geometry.
  uint32_t Cylinders = 0;
  uint32_t Heads = 0;
};

// Makes the drives under WorkDir()/drives with `timing = none`, keeps their first
// state, and points SCSIMGR at them.
void MakeSimDrives(const std::vector<SimDrive>& drives);
// Puts every drive back to the state MakeSimDrives left: nvram and drive.ini as
// they were, media all zeros, nothing else in the drive's directory.
void ResetSimDrives();

// Product identifications of every model class A to H, the T and P variants and a
// drive outside the family.
std::span<const char* const> ProductIds();

// Standard input with nothing in it: every question a command asks gets its
// default, and a command that keeps asking ends the program.
void EmptyStandardInput();

// The set-up of a target whose drive is the scripted one (scripted_drive.h):
// the safe environment, SCSIMGR naming that drive, a quiet screen and empty input.
void UseScriptedDrive();

// The start of a command whose every question takes its default, as after the end
// of a batch file, until the command keeps asking and is abandoned (empty standard
// input would abandon it at its first question).
void AnswerWithDefaults(drvbench::Bench& bench);

// Runs one command line on a Bench, as the dispatcher does with a line typed at
// the prompt, with no child program started for it. A command that ends the
// program comes back here, as it would come back to main. Aborts when the line
// fits no command (the target is out of date).
void RunCommandLine(drvbench::Bench& bench, const std::string& line);

// The shell runner a fuzzed bench is given: as if a shell ran the line and it did
// nothing, with nothing started at all.
int NoChildProgram(platform::Terminal& terminal, const std::string& shell, const std::string& line);

// A target that the console knows as a drive of product `productIndex` of
// ProductIds() (its model class), with the native geometry of a class D drive,
// as an identification would have left it: SCSI ID 0 of adapter 0, blocks of 512
// bytes, block addressing.
void KnowTargetAs(drvbench::Bench& bench, size_t productIndex);

// Writes bytes to a file of the work directory, replacing it.
void WriteFile(const std::filesystem::path& path, std::span<const uint8_t> bytes);

}  // namespace fuzz
