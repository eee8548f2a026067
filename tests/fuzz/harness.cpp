/*
 * Prepares the process a fuzz target runs in and drives the console without a user: it makes
 * simulated drives on disk, replaces the standard streams and environment, and dispatches single
 * command lines. MakeSimDrives records each drive's directory in the list behind Images(), and
 * ResetSimDrives restores from that list, so a reset with no drives made does nothing.
 * Environment, streams and work directory belong to the whole process, while RunCommandLine and
 * KnowTargetAs change only the bench they are given. A set-up step that fails ends the process
 * through Fail instead of letting the fuzzer run on a half-made set-up.
 */
#include "harness.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>

#include "bench.h"
#include "scripted_drive.h"
#include "console/output.h"
#include "console/params.h"
#include "shell/command_table.h"
#include "shell/program.h"
#include "simdrive/drive.h"
#include "target/model_class.h"

namespace fs = std::filesystem;

namespace fuzz {
namespace {

// What a drive's directory held when it was made, file by file; media.img is
// kept as its length only (a new drive's blocks are all zeros).
struct DriveImage {
  fs::path Dir;
  // Keyed by bare file name, so a reset can restore contents and also recognise a file that was
  // not there at first.
  std::map<std::string, std::string> Files;
  uintmax_t MediaLength = 0;
};

std::vector<DriveImage>& Images() {
  static std::vector<DriveImage> images;
  return images;
}

// The [geometry] of drive.ini with fewer cylinders and heads: the rest of the
// section as the tool wrote it, one zone of the first zone's sectors per track.
std::string SmallerGeometry(const std::string& ini, uint32_t cylinders, uint32_t heads) {
  // Lines are matched by their beginning anywhere in the text, and all others pass through
  // unchanged. With 20 cylinders, a first line "zone = 0-1999 84" becomes "zone = 0-19 84". The
  // cylinder count must not be 0, or cylinders - 1 wraps around.
  std::istringstream lines(ini);
  std::string out, line, sectors;
  while (std::getline(lines, line)) {
    if (line.starts_with("cylinders = ")) {
      line = "cylinders = " + std::to_string(cylinders);
    } else if (line.starts_with("heads = ")) {
      line = "heads = " + std::to_string(heads);
    } else if (line.starts_with("zone = ")) {
      // The first zone already spans all the cylinders, so a further zone would overlap it.
      if (!sectors.empty()) continue;
      sectors = line.substr(line.rfind(' ') + 1);
      line = "zone = 0-" + std::to_string(cylinders - 1) + " " + sectors;
    }
    out += line + "\n";
  }
  return out;
}

// A file that cannot be opened reads as empty text; for drive.ini, MakeSimDrives then stops at its
// timing check.
std::string ReadWhole(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteWhole(const fs::path& path, const std::string& text) {
  std::ofstream(path, std::ios::binary | std::ios::trunc).write(text.data(), static_cast<std::streamsize>(text.size()));
}

[[noreturn]] void Fail(const std::string& why) {
  std::fprintf(stderr, "fuzz harness: %s\n", why.c_str());
  std::abort();
}

void RemoveWorkDir() {
  // The error_code form reports failure without throwing: an exception leaving an exit handler
  // would terminate the process.
  std::error_code ec;
  fs::remove_all(WorkDir(), ec);
}

}  // namespace

const fs::path& WorkDir() {
  static const fs::path dir = [] {
    const char* tmp = std::getenv("TMPDIR");
    // A relative TMPDIR is passed over, because the path must still hold after a target changes
    // its current directory. mkdtemp then replaces the X's in place, so pattern ends up as the
    // real name.
    std::string pattern = std::string(tmp != nullptr && *tmp == '/' ? tmp : "/tmp") + "/drvbench-fuzz-XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr) Fail("no temporary directory");
    return fs::path(pattern);
  }();
  // Registered after dir is constructed: exit handlers and static destructors run in reverse
  // order, so the removal still finds dir alive.
  static const bool removed = (std::atexit(RemoveWorkDir), true);
  (void)removed;
  return dir;
}

void AbsolutePaths(int* argc, char*** argv) {
  // argv is left pointing into these strings, so they must outlive the call and never move.
  // Reserving one place per argument keeps push_back from reallocating, which would leave the
  // earlier pointers dangling.
  static std::vector<std::string> kept;
  kept.reserve(static_cast<size_t>(*argc));
  for (int i = 1; i < *argc; ++i) {
    std::string arg = (*argv)[i];
    std::string flag;
    for (const char* name : {"-artifact_prefix=", "-exact_artifact_path=", "-dict="}) {
      if (arg.rfind(name, 0) == 0) flag = name;
    }
    // Other options stay as they are, and an argument without a leading '-' is taken as a path. In
    // /work, "-dict=a.dict" becomes "-dict=/work/a.dict" and "corpus" becomes "/work/corpus".
    if (flag.empty() && arg.rfind('-', 0) == 0) continue;
    std::string path = arg.substr(flag.size());
    if (path.empty() || path.front() == '/') continue;
    // A prefix names the start of file names: a trailing '/' must stay.
    std::string absolute = (fs::current_path() / path).string();
    kept.push_back(flag + absolute);
    (*argv)[i] = kept.back().data();
  }
}

void QuietScreen() {
  if (std::getenv("FUZZ_SHOW_OUTPUT") != nullptr) return;
  // Text already buffered must reach the old standard output before the descriptor is replaced.
  // Standard error is left alone, so messages from Fail and libFuzzer stay visible.
  std::fflush(stdout);
  int null = open("/dev/null", O_WRONLY);
  if (null < 0 || dup2(null, STDOUT_FILENO) < 0) Fail("cannot silence the screen");
  close(null);
}

void SafeEnvironment() {
  setenv("DRVBENCH_CLOCK", "virtual", 1);
  // A line that fits no command goes to this "shell": it runs nothing.
  setenv("DRVBENCH_SHELL", "/bin/false", 1);
  // Report text sent to the printer goes nowhere (standard output is /dev/null).
  setenv("DRVBENCH_PRINTER", "cat", 1);
  unsetenv("DRVBENCH_TRACE");
  unsetenv("DRVBENCH_TRACE_DATA");
  unsetenv("SCSIMGR_CHAP_SECRET");
}

void MakeSimDrives(const std::vector<SimDrive>& drives) {
  std::string table;
  for (const SimDrive& drive : drives) {
    fs::path dir = WorkDir() / "drives" / ("id" + std::to_string(drive.Id));
    simdrive::CreateOptions options;
    options.ProductId = drive.Product;
    options.Blocks = drive.Blocks;
    std::string error;
    fs::create_directories(dir.parent_path());
    if (!simdrive::CreateDrive(dir, options, error)) Fail("cannot make a drive: " + error);
    // Requests complete at once: the fuzzer spends its time in the console.
    std::string ini = ReadWhole(dir / "drive.ini");
    // The replacement relies on the exact text CreateDrive writes; if that wording changes, this
    // stops the target rather than running it with slow drives.
    size_t at = ini.find("timing = mechanical");
    if (at == std::string::npos) Fail("drive.ini has no timing line");
    ini.replace(at, std::string("timing = mechanical").size(), "timing = none");
    if (drive.Cylinders != 0) ini = SmallerGeometry(ini, drive.Cylinders, drive.Heads);
    WriteWhole(dir / "drive.ini", ini);
    // The drive's memory is made anew for the geometry it has now.
    fs::remove(dir / "nvram");
    // Opened and closed once before the snapshot, so that what opening creates in the directory
    // counts as part of the first state and is not deleted as extra by a reset.
    std::unique_ptr<simdrive::Drive> opened = simdrive::Drive::Open(dir, error);
    if (!opened) Fail("cannot open a drive made: " + error);
    opened.reset();

    DriveImage image{dir, {}, 0};
    for (const fs::directory_entry& entry : fs::directory_iterator(dir)) {
      std::string name = entry.path().filename();
      if (name == "media.img") {
        image.MediaLength = entry.file_size();
      } else {
        image.Files[name] = ReadWhole(entry.path());
      }
    }
    Images().push_back(std::move(image));
    // The blank separates entries: drive 0 adds "0:0=sim:", its directory and a blank.
    table += "0:" + std::to_string(drive.Id) + "=sim:" + dir.string() + " ";
  }
  // Replaces any earlier table, so drives from a previous call are no longer named, although
  // Images() still holds them.
  setenv("SCSIMGR", table.c_str(), 1);
}

void ResetSimDrives() {
  for (const DriveImage& image : Images()) {
    // Collected first and removed afterwards, so the directory does not change while it is being
    // iterated.
    std::vector<fs::path> extra;
    for (const fs::directory_entry& entry : fs::directory_iterator(image.Dir)) {
      std::string name = entry.path().filename();
      if (name != "media.img" && !image.Files.count(name)) extra.push_back(entry.path());
    }
    for (const fs::path& path : extra) fs::remove_all(path);
    for (const auto& [name, text] : image.Files) {
      fs::path path = image.Dir / name;
      // Rewritten only when it differs, which spares a write per file on inputs that changed
      // nothing.
      if (ReadWhole(path) != text) WriteWhole(path, text);
    }
    // Emptied and grown again: a sparse file of zeros, whatever was written.
    fs::resize_file(image.Dir / "media.img", 0);
    fs::resize_file(image.Dir / "media.img", image.MediaLength);
  }
}

std::span<const char* const> ProductIds() {
  // Targets pick an entry by index modulo the 13 here, so 5 and 18 both give ZQ2085S. Inserting or
  // reordering entries changes what saved inputs mean, and fuzz_zones relies on index 5.
  static constexpr const char* kProducts[] = {
      "ZQ1080S",  // A
      "ZQ1190S",  // B
      "ZQ2240S",  // B, the later build
      "ZQ1250S",  // C
      "ZQ1340S",  // C
      "ZQ2085S",  // D
      "ZQ2085T",  // D, T variant
      "ZQ2185S",  // E
      "ZQ2385P",  // F, P variant
      "ZQ3085S",  // G
      "ZQ3185S",  // G
      "ZQ3285S",  // H
      "DISK9000", // not of the family
  };
  return kProducts;
}

void EmptyStandardInput() {
  int null = open("/dev/null", O_RDONLY);
  if (null < 0 || dup2(null, STDIN_FILENO) < 0) Fail("cannot empty standard input");
  close(null);
  // Clears an end-of-file or error mark left from the old input, which would otherwise stay set on
  // the stream.
  clearerr(stdin);
}

void UseScriptedDrive() {
  SafeEnvironment();
  setenv("SCSIMGR", kScriptedDriveTable, 1);
  QuietScreen();
  EmptyStandardInput();
}

int NoChildProgram(platform::Terminal&, const std::string&, const std::string&) { return 0; }

void AnswerWithDefaults(drvbench::Bench& bench) {
  // /dev/null is at its end from the first read, so no question finds an answer line in it.
  if (!bench.Shell.BatchFile.Open("/dev/null")) Fail("cannot open /dev/null");
  bench.Shell.BatchMode = true;
  console::StartCommand(bench);
}

void RunCommandLine(drvbench::Bench& bench, const std::string& line) {
  shell::ShellState& shell = bench.Shell;
  shell.TypedLine = line;
  shell.CommandLine = line;
  // The length is kept in 16 bits, so a line may have at most 32767 characters.
  shell.InputLength = static_cast<int16_t>(line.size());
  shell.FirstChar = line.empty() ? 0 : line[0];
  int16_t match = shell::MatchCommandLine(bench);
  // The two special results must be ruled out before match is used as an index into the table.
  if (match == shell::kNoCommand || match == shell::kNotUnique || shell::CommandTable[match].Handler == nullptr) {
    Fail("\"" + line + "\" is no command with a handler");
  }
  // What the main loop resets before every command.
  console::ResetOutputForCommand(bench);
  shell.ExitRequested = false;
  shell.ParseError = false;
  bench.Transport.CommandFailed = false;
  bench.Transport.TimedOut = false;
  AnswerWithDefaults(bench);
  bench.RunShellCommand = NoChildProgram;
  // Only the end of the program is caught; another exception leaves this function and surfaces as
  // a finding.
  try {
    shell::DispatchCommand(bench);
  } catch (const shell::ProgramEnd&) {
  }
}

void KnowTargetAs(drvbench::Bench& bench, size_t productIndex) {
  target::TargetState& t = bench.Target;
  t.HostAdapter = 0;
  t.TargetId = 0;
  t.Lun = 0;
  t.VendorId = "ZENQUIST";
  t.ProductId = ProductIds()[productIndex % ProductIds().size()];
  t.Revision = "D412";
  t.SerialNumber = "2085L67435";
  t.HdaNumber = "H731257884";
  // Model and DriveTranslates follow from ProductId and must be set after it. The geometry below
  // is the same for every product.
  t.Model = target::ClassifyModel(t.ProductId);
  t.DriveTranslates = DriveTranslatesFor(t.Model);
  t.Cylinders = 2500;
  t.Heads = 9;
  t.BytesPerSector = 512;
  t.BytesPerTrack = 84 * 512;
  t.MaxCylinder = 2493;
  t.MaxHead = 8;
  t.MaxSector = 82;
  t.MaxBlock = 1633517;
  t.BlockLength = 512;
  bench.Address.BlockMode = true;
}

void WriteFile(const fs::path& path, std::span<const uint8_t> bytes) {
  WriteWhole(path, std::string(bytes.begin(), bytes.end()));
}

}  // namespace fuzz
