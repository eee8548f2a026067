// Kills the real drvbench with SIGKILL at random moments and checks that nothing
// the drive or the report file already had is lost.
//
//   kill_runs DRVBENCH DRVBENCH-SIM KIND|all [RUNS [FIRST-SEED]]
//
// RUNS runs of the kind (default 100; raise it for a long soak, e.g. 5000), run r
// drawn from seed FIRST-SEED + r (default 1); a failing seed is repeated with
// `kill_runs ... KIND 1 SEED` (the same range and variant; the delay is the
// same share of the work's time, measured again). Each run starts from a copy of a drive made once
// per kind whose blocks hold a pattern of their own ("old" data), lets drvbench
// answer the kind's questions and kills it after a delay drawn from the seed,
// spread over the time the work takes in an unkilled run from the last question
// on. Then:
//
//   write-mechanical, write-fast  a WRITE DATA sweep of A5 5A blocks (mechanical
//       timing: the kill lands in the commands' seek and rotation time; timing =
//       none: in the console and the writes themselves). The drive must open
//       (drvbench-sim show, drvbench at its prompt, the drive library), nvram must
//       load (magic, checksum, sections), and every block must read back whole as
//       its old or its new data, the new ones a prefix of the swept range (a
//       sweep writes in order), the blocks outside the range untouched.
//   write-altered  the same over blocks whose sector images carry an error the
//       ECC corrects (WRITE LONG): a block written anew must have lost its
//       altered image, a block still old must keep it, whatever the kill hit.
//   mode-select-save  MODE SELECTs of page 01h with Save, command k setting the
//       retry count k, write retry count 100 + k, recovery time limit 1000 + k:
//       the saved page (MODE SENSE saved values, and nvram itself) is the
//       factory page or the page of one k, never a mix, and it is current again
//       after the power-on.
//   set-capacity-save  SET CAPACITY 1000 - 7k, k = 1 to 12: the drive comes back
//       with 1000 blocks or the capacity of one k, of 512 bytes each.
//   report-file  OUTPUT to a file, dumps of the buffer, and a kill while the
//       console waits at its prompt: the file holds every dump line written
//       before that prompt, exactly as a run ended by EXIT leaves it.
//   report-file-batch  the same commands in a batch file that ends in a long
//       sweep, killed during the sweep: the file holds every dump.
//   results-log  TEST UNIT READYs, killed at random among them: the results log
//       (DRVBENCH_LOG, kept by every run) is whole lines only, each a record the
//       log's checker accepts, one for each command that had ended.
//   results-log-batch  TEST UNIT READYs in a batch file that ends in a long
//       sweep, killed during the sweep: the log holds the record of every one.
//
// Over all runs of a write or mode kind a tenth of the kills at least must land
// inside the work (some blocks new and some old, or a page between the first and
// the last), or the kind tested nothing. How many land there depends on the
// machine's load, which makes the work slower or faster than it was measured, so
// where too few have, runs with further seeds go on until enough have (four times
// the runs asked for at most). A failing run prints its seed and delay
// and keeps its directory. KILL_RUNS_VERBOSE=1 prints how far every run got.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <iterator>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "../support/exec_child.h"
#include "nvram.h"
#include "sector_image.h"
#include "simdrive/drive.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

constexpr uint32_t kBlockLength = 512;
// WRITE DATA takes the blocks of a command from the buffer, which FILL fills in
// one go: the largest fill length is a 16-bit signed number, 63 blocks.
constexpr uint32_t kMaxIncrement = 63;
constexpr uint8_t kNewFirst = 0xA5, kNewSecond = 0x5A;
constexpr int kModeSelects = 12;
constexpr int kDumpLines = 16;  // DB 0,256: 16 bytes a line

std::string ReadWhole(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteWhole(const fs::path& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

// What a block holds before the runs: its address, a mark, and bytes of its own,
// so that no two blocks, and no block and the A5 5A pattern, look alike.
std::vector<uint8_t> OldBlock(uint32_t lba) {
  std::vector<uint8_t> b(kBlockLength);
  for (uint32_t i = 0; i < kBlockLength; ++i) b[i] = static_cast<uint8_t>(lba * 7 + i * 13 + (lba >> 8) + 1);
  for (int i = 0; i < 4; ++i) b[i] = static_cast<uint8_t>(lba >> (24 - 8 * i));
  std::memcpy(b.data() + 4, "OLD!", 4);
  return b;
}

std::vector<uint8_t> NewBlock() {
  std::vector<uint8_t> b(kBlockLength);
  for (uint32_t i = 0; i < kBlockLength; ++i) b[i] = i % 2 == 0 ? kNewFirst : kNewSecond;
  return b;
}

// ---- processes -------------------------------------------------------------

struct Child {
  pid_t Pid = -1;
  int Input = -1;   // our end of its standard input, when piped
  int Output = -1;  // our end of its standard output, when piped
};

std::vector<std::string> ProgramEnv(const fs::path& drive, const fs::path& dir) {
  std::vector<std::string> env = {
      "SCSIMGR=0:0=sim:" + drive.string(),
      "DRVBENCH_SHELL=/bin/false",
      "HOME=" + dir.string(),
      "PATH=/usr/bin:/bin",
      "DRVBENCH_LOG=" + (dir / "results.log").string(),
  };
  for (const char* name : {"ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS"}) {
    if (const char* value = std::getenv(name)) env.push_back(std::string(name) + "=" + value);
  }
  return env;
}

// Starts argv in dir in a session of its own (no terminal). Standard input comes
// from `inputFile`, or from a pipe when it is empty; standard output goes to
// stdout.txt, or to a pipe when `pipeOutput`; standard error to stderr.txt.
Child Start(const std::vector<std::string>& argv, const std::vector<std::string>& env, const fs::path& dir,
            const std::string& inputFile, bool pipeOutput) {
  int in[2] = {-1, -1}, out[2] = {-1, -1};
  if (inputFile.empty() && pipe2(in, O_CLOEXEC) != 0) return {};
  if (pipeOutput && pipe2(out, O_CLOEXEC) != 0) return {};
  Child child;
  child.Pid = fork();
  if (child.Pid == 0) {
    setsid();
    if (chdir(dir.c_str()) != 0) _exit(126);
    int stdinFd = inputFile.empty() ? in[0] : open(inputFile.c_str(), O_RDONLY);
    int stdoutFd = pipeOutput ? out[1] : open("stdout.txt", O_WRONLY | O_CREAT | O_TRUNC, 0644);
    int stderrFd = open("stderr.txt", O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (stdinFd < 0 || stdoutFd < 0 || stderrFd < 0) _exit(126);
    dup2(stdinFd, 0);
    dup2(stdoutFd, 1);
    dup2(stderrFd, 2);
    test_support::ExecProgram(argv, env);
  }
  if (inputFile.empty()) {
    close(in[0]);
    child.Input = in[1];
  }
  if (pipeOutput) {
    close(out[1]);
    child.Output = out[0];
  }
  return child;
}

// Waits for the child; a child still alive after `seconds` is killed. The status.
int Reap(Child& child, int seconds) {
  const auto deadline = Clock::now() + std::chrono::seconds(seconds);
  int status = 0;
  while (waitpid(child.Pid, &status, WNOHANG) == 0) {
    if (Clock::now() > deadline) {
      kill(child.Pid, SIGKILL);
      waitpid(child.Pid, &status, 0);
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  if (child.Input >= 0) close(child.Input);
  if (child.Output >= 0) close(child.Output);
  child = {};
  return status;
}

bool RunsCleanly(const std::vector<std::string>& argv, const std::vector<std::string>& env, const fs::path& dir,
                 const std::string& inputFile, std::string& why) {
  Child child = Start(argv, env, dir, inputFile, false);
  const int status = Reap(child, 60);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    why = argv[0] + " did not end cleanly (status " + std::to_string(status) + ")";
    return false;
  }
  return true;
}

// ---- drives ----------------------------------------------------------------

struct Setup {
  std::string Program, SimTool;
};

bool MakeDrive(const Setup& s, const fs::path& dir, uint32_t blocks, const std::string& timing) {
  const std::string command =
      s.SimTool + " create '" + dir.string() + "' --blocks " + std::to_string(blocks) + " >/dev/null";
  if (std::system(command.c_str()) != 0) return false;
  std::string ini = ReadWhole(dir / "drive.ini");
  const std::string mechanical = "timing = mechanical";
  const size_t at = ini.find(mechanical);
  if (at == std::string::npos) return false;
  ini.replace(at, mechanical.size(), "timing = " + timing);
  WriteWhole(dir / "drive.ini", ini);
  // The old data goes straight into the medium file: block n at n times the length.
  std::ofstream media(dir / "media.img", std::ios::binary | std::ios::in | std::ios::out);
  for (uint32_t lba = 0; lba < blocks; ++lba) {
    const auto b = OldBlock(lba);
    media.write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
  }
  return static_cast<bool>(media);
}

void CopyDrive(const fs::path& from, const fs::path& to) {
  fs::create_directories(to);
  for (const char* name : {"drive.ini", "media.img", "nvram"}) fs::copy_file(from / name, to / name);
}

// The drive opened by the drive library, as the console's simulated bus opens it.
class OpenDrive {
 public:
  explicit OpenDrive(const fs::path& dir) {
    Drive_ = simdrive::Drive::Open(dir, Error_);
    // The power-on unit attention goes to the first command.
    if (Drive_) Command({0x00, 0, 0, 0, 0, 0}, {}, simdrive::DataDirection::None);
  }
  bool Ok() const { return Drive_ != nullptr; }
  const std::string& Error() const { return Error_; }

  simdrive::Outcome Command(std::vector<uint8_t> cdb, std::span<uint8_t> data, simdrive::DataDirection dir) {
    return Drive_->Execute(0, cdb, data, dir);
  }
  std::optional<std::vector<uint8_t>> ReadBlocks(uint32_t lba, uint16_t count) {
    std::vector<uint8_t> data(size_t{count} * kBlockLength);
    const auto o = Command({0x28, 0, uint8_t(lba >> 24), uint8_t(lba >> 16), uint8_t(lba >> 8), uint8_t(lba), 0,
                            uint8_t(count >> 8), uint8_t(count), 0},
                           data, simdrive::DataDirection::FromDevice);
    if (o.Status != 0 || o.Transferred != data.size()) return std::nullopt;
    return data;
  }
  // The sector image of a block without its header, uncorrected (READ LONG).
  std::optional<std::vector<uint8_t>> ReadLong(uint32_t lba, uint16_t bytes) {
    std::vector<uint8_t> data(bytes);
    const auto o = Command({0x3E, 0, uint8_t(lba >> 24), uint8_t(lba >> 16), uint8_t(lba >> 8), uint8_t(lba), 0,
                            uint8_t(bytes >> 8), uint8_t(bytes), 0},
                           data, simdrive::DataDirection::FromDevice);
    if (o.Status != 0) return std::nullopt;
    return data;
  }
  bool WriteLong(uint32_t lba, std::span<uint8_t> image) {
    const auto n = static_cast<uint16_t>(image.size());
    const auto o = Command({0x3F, 0, uint8_t(lba >> 24), uint8_t(lba >> 16), uint8_t(lba >> 8), uint8_t(lba), 0,
                            uint8_t(n >> 8), uint8_t(n), 0},
                           image, simdrive::DataDirection::ToDevice);
    return o.Status == 0;
  }
  // MODE SENSE(6) of one page: page control 0 current, 3 saved. The page alone.
  std::optional<std::vector<uint8_t>> SensePage(uint8_t page, uint8_t control) {
    std::vector<uint8_t> data(255);
    const auto o = Command({0x1A, 0, static_cast<uint8_t>(control << 6 | page), 0, 255, 0}, data,
                           simdrive::DataDirection::FromDevice);
    if (o.Status != 0 || o.Transferred < 4) return std::nullopt;
    const size_t at = 4u + data[3];
    if (at + 2 > o.Transferred || at + 2 + data[at + 1] > o.Transferred) return std::nullopt;
    std::vector<uint8_t> bytes(data.begin() + at, data.begin() + at + 2 + data[at + 1]);
    bytes[0] &= 0x3F;  // the parameters-savable bit is no part of the values
    return bytes;
  }

 private:
  std::string Error_;
  std::unique_ptr<simdrive::Drive> Drive_;
};

// ---- checks shared by every kind -------------------------------------------

// The drive opens for the tool and the console, and its nvram is whole.
bool DriveOpens(const Setup& s, const fs::path& runDir, const fs::path& drive, std::string& why) {
  const std::string show = s.SimTool + " show '" + drive.string() + "' >/dev/null 2>&1";
  if (std::system(show.c_str()) != 0) {
    why = "drvbench-sim show cannot open the drive";
    return false;
  }
  simdrive::Nvram nvram;
  std::string error;
  if (simdrive::LoadNvram(drive / "nvram", nvram, error) != simdrive::NvramLoad::Loaded) {
    why = "nvram does not load: " + (error.empty() ? std::string("missing") : error);
    return false;
  }
  const fs::path check = runDir / "check";
  fs::create_directories(check);
  WriteWhole(check / "exit.in", "exit\n");
  if (!RunsCleanly({s.Program}, ProgramEnv(drive, check), check, "exit.in", why)) return false;
  const std::string out = ReadWhole(check / "stdout.txt");
  if (out.find("\nTarget_ID: 0 => ") == std::string::npos || !out.ends_with("\nEnd of Program\n") ||
      out.find("Failed") != std::string::npos || !ReadWhole(check / "stderr.txt").empty()) {
    why = "drvbench does not come to its prompt on the drive:\n" + out;
    return false;
  }
  return true;
}

// ---- the kinds -------------------------------------------------------------

// What one run leaves, for the kind's own check.
struct Run {
  uint64_t Seed = 0;
  fs::path Dir, Drive;
  std::mt19937_64 Rng;
  std::string Input;      // the console's script
  uint32_t Start = 0, Count = 0;
  int Variant = -1;       // which of the kind's variants runs (its own time); -1: drawn
  int Whole = 0;          // the measure of the work done to its end
  int Reached = 0;        // how far into the work the kill landed (in the same measure)
  std::vector<bool> Fresh;  // by block: it holds its new data
  bool Inside = false;    // the kill landed inside the work
};

Run NewRun(uint64_t seed, const fs::path& dir) {
  Run r;
  r.Seed = seed;
  r.Dir = dir;
  r.Drive = dir / "drive";
  r.Rng.seed(seed);
  return r;
}

using Make = std::function<bool(const Setup&, const fs::path&)>;  // the kind's drive
using Prepare = std::function<void(Run&)>;                          // the run's script
using Check = std::function<bool(const Setup&, Run&, std::string&)>;  // after the kill

enum class Way {
  AfterDelay,  // killed at a random moment of the work
  AtPrompt,    // killed while the console waits at its prompt after the script
  InBatch,     // the script run as a batch file that ends in a long sweep, killed in it
};

struct Kind {
  const char* Name;
  ::Make Make;
  ::Prepare Prepare;
  ::Check Check;
  std::string Anchor;     // the console's last question before the work begins
  size_t PromptsAfter = 0;  // the command prompts from the anchor to the end of the work
  ::Way Way = ::Way::AfterDelay;
  int Variants = 1;       // forms of the work, each timed on its own
};

uint32_t Draw(std::mt19937_64& rng, uint32_t low, uint32_t high) {
  return std::uniform_int_distribution<uint32_t>(low, high)(rng);
}

// Blocks per command of the sweep's variants: the work's length depends on it.
constexpr uint32_t kIncrements[] = {8, 21, 40, kMaxIncrement};
constexpr int kSweepVariants = static_cast<int>(std::size(kIncrements));

// A sweep over most of the first `span` blocks.
void PrepareSweep(Run& r, uint32_t span) {
  r.Start = Draw(r.Rng, 0, span / 8);
  r.Count = span - r.Start - Draw(r.Rng, 0, span / 8);
  if (r.Variant < 0) r.Variant = static_cast<int>(Draw(r.Rng, 0, kSweepVariants - 1));
  const uint32_t increment = kIncrements[r.Variant];
  r.Input = "fill !A5,!5A," + std::to_string(kMaxIncrement * kBlockLength) + "\nwrite data\n" +
            std::to_string(r.Start) + "\n" + std::to_string(r.Count) + "\n" + std::to_string(increment) + "\n1\nexit\n";
  r.Whole = static_cast<int>(r.Count);
}

// Every block old or new, the new ones a prefix of the swept range.
bool CheckSweepData(OpenDrive& d, Run& r, uint32_t blocks, std::string& why) {
  const auto fresh = NewBlock();
  int64_t firstOld = -1;
  uint32_t newBlocks = 0;
  r.Fresh.assign(blocks, false);
  for (uint32_t lba = 0; lba < blocks; lba += 32) {
    const auto n = static_cast<uint16_t>(std::min<uint32_t>(32, blocks - lba));
    const auto data = d.ReadBlocks(lba, n);
    if (!data) {
      why = "blocks " + std::to_string(lba) + " to " + std::to_string(lba + n - 1) + " cannot be read";
      return false;
    }
    for (uint32_t i = 0; i < n; ++i) {
      const uint32_t b = lba + i;
      const auto got = std::span(*data).subspan(size_t{i} * kBlockLength, kBlockLength);
      const auto old = OldBlock(b);
      const bool isOld = std::ranges::equal(got, old);
      const bool isNew = std::ranges::equal(got, fresh);
      const bool inRange = b >= r.Start && b < r.Start + r.Count;
      if (!isOld && !(isNew && inRange)) {
        const auto at = std::mismatch(got.begin(), got.end(), (got[0] == kNewFirst ? fresh : old).begin()).first;
        why = "block " + std::to_string(b) + " holds neither its old nor its new data (first difference at byte " +
              std::to_string(at - got.begin()) + ")";
        return false;
      }
      if (!inRange) continue;
      r.Fresh[b] = isNew;
      if (isNew) {
        if (firstOld >= 0) {
          why = "block " + std::to_string(b) + " is new after the old block " + std::to_string(firstOld);
          return false;
        }
        ++newBlocks;
      } else if (firstOld < 0) {
        firstOld = b;
      }
    }
  }
  r.Reached = static_cast<int>(newBlocks);
  r.Inside = newBlocks > 0 && newBlocks < r.Count;
  return true;
}

bool CheckSweep(const Setup& s, Run& r, uint32_t blocks, std::string& why) {
  if (!DriveOpens(s, r.Dir, r.Drive, why)) return false;
  OpenDrive d(r.Drive);
  if (!d.Ok()) {
    why = "the drive library cannot open the drive: " + d.Error();
    return false;
  }
  return CheckSweepData(d, r, blocks, why);
}

// write-altered: every fourth block of the first 240 carries a corrected error:
// one bit of its data field.
constexpr uint32_t kAlteredSpan = 240, kAlteredEvery = 4;
constexpr size_t kAlteredByte = 9;
constexpr uint8_t kAlteredBit = 0x10;

std::vector<uint8_t> AlteredOldBlock(uint32_t lba) {
  auto b = OldBlock(lba);
  b[kAlteredByte] ^= kAlteredBit;
  return b;
}
// READ LONG and WRITE LONG move the image without its header: data, CRC and ECC.
const uint16_t kLongBytes = [] {
  const simdrive::ImageLayout layout = simdrive::LayoutFor('D', kBlockLength);
  return static_cast<uint16_t>(layout.Recorded() - layout.Header);
}();

bool MakeAlteredDrive(const Setup& s, const fs::path& dir, uint32_t blocks) {
  if (!MakeDrive(s, dir, blocks, "none")) return false;
  OpenDrive d(dir);
  if (!d.Ok()) return false;
  for (uint32_t lba = 0; lba < kAlteredSpan; lba += kAlteredEvery) {
    auto image = d.ReadLong(lba, kLongBytes);
    if (!image) return false;
    (*image)[kAlteredByte] ^= kAlteredBit;  // within any correction span
    if (!d.WriteLong(lba, *image)) return false;
  }
  return true;
}

bool CheckAltered(const Setup& s, Run& r, uint32_t blocks, std::string& why) {
  if (!CheckSweep(s, r, blocks, why)) return false;
  OpenDrive d(r.Drive);
  for (uint32_t lba = 0; lba < kAlteredSpan; lba += kAlteredEvery) {
    const auto image = d.ReadLong(lba, kLongBytes);
    if (!image) {
      why = "block " + std::to_string(lba) + " cannot be read long";
      return false;
    }
    // The data field of the image: the new data, clean, or the old with its altered bit.
    auto want = r.Fresh[lba] ? NewBlock() : AlteredOldBlock(lba);
    if (!std::equal(want.begin(), want.end(), image->begin())) {
      why = "block " + std::to_string(lba) + (r.Fresh[lba] ? " was written anew but keeps the altered sector image of "
                                                             "its old data"
                                                           : " is old but lost its altered sector image");
      return false;
    }
  }
  return true;
}

// mode-select-save: the fields command k sets.
std::vector<uint8_t> PageOfCommand(std::vector<uint8_t> page, int k) {
  page[3] = static_cast<uint8_t>(k);
  page[8] = static_cast<uint8_t>(100 + k);
  page[10] = static_cast<uint8_t>((1000 + k) >> 8);
  page[11] = static_cast<uint8_t>(1000 + k);
  return page;
}

std::vector<uint8_t> gFactoryPage;  // page 01h of the kind's drive before the runs

void PrepareModeSelects(Run& r) {
  r.Input.clear();
  for (int k = 1; k <= kModeSelects; ++k) {
    // Byte 2 keeps its value; then retry count, write retry count, recovery time limit.
    r.Input += "mode select\n1\ny\n\n" + std::to_string(k) + "\n" + std::to_string(100 + k) + "\n" +
               std::to_string(1000 + k) + "\n";
  }
  r.Input += "exit\n";
  r.Whole = kModeSelects;
}

bool CheckModeSelects(const Setup& s, Run& r, std::string& why) {
  if (!DriveOpens(s, r.Dir, r.Drive, why)) return false;
  simdrive::Nvram nvram;
  std::string error;
  simdrive::LoadNvram(r.Drive / "nvram", nvram, error);
  OpenDrive d(r.Drive);
  const auto saved = d.Ok() ? d.SensePage(0x01, 3) : std::nullopt;
  const auto current = d.Ok() ? d.SensePage(0x01, 0) : std::nullopt;
  if (!saved || !current) {
    why = "page 01h cannot be read from the drive";
    return false;
  }
  int which = -1;
  for (int k = 0; k <= kModeSelects && which < 0; ++k) {
    if (*saved == (k == 0 ? gFactoryPage : PageOfCommand(gFactoryPage, k))) which = k;
  }
  if (which < 0) {
    why = "the saved page 01h is neither the factory page nor the page of one MODE SELECT";
    return false;
  }
  if (*current != *saved) {
    why = "after the power-on the current page 01h is not the saved one";
    return false;
  }
  const auto kept = nvram.SavedPages.find(0x01);
  if (which > 0 && (kept == nvram.SavedPages.end() || kept->second.size() != saved->size() ||
                    !std::equal(saved->begin() + 1, saved->end(), kept->second.begin() + 1))) {
    why = "nvram does not hold the page the drive reports as saved";
    return false;
  }
  r.Reached = which;
  r.Inside = which > 0 && which < kModeSelects;
  return true;
}

// set-capacity-save: SET CAPACITY 1000 - 7k for k = 1, 2, ...; the drive keeps
// each in its memory at once.
constexpr uint32_t kCapacityBlocks = 1000;
constexpr int kCapacityChanges = 12;

void PrepareCapacities(Run& r) {
  r.Input.clear();
  for (int k = 1; k <= kCapacityChanges; ++k) r.Input += "set capacity " + std::to_string(kCapacityBlocks - 7 * k) + "\n";
  r.Input += "exit\n";
  r.Whole = kCapacityChanges;
}

bool CheckCapacities(const Setup& s, Run& r, std::string& why) {
  if (!DriveOpens(s, r.Dir, r.Drive, why)) return false;
  OpenDrive d(r.Drive);
  std::vector<uint8_t> data(8);
  const auto o = d.Ok() ? d.Command({0x25, 0, 0, 0, 0, 0, 0, 0, 0, 0}, data, simdrive::DataDirection::FromDevice)
                        : simdrive::Outcome{.Status = 0xFF};
  if (o.Status != 0 || o.Transferred != 8) {
    why = "READ CAPACITY fails after the power-on";
    return false;
  }
  const uint32_t blocks = (uint32_t{data[0]} << 24 | uint32_t{data[1]} << 16 | uint32_t{data[2]} << 8 | data[3]) + 1;
  const uint32_t length = uint32_t{data[4]} << 24 | uint32_t{data[5]} << 16 | uint32_t{data[6]} << 8 | data[7];
  const uint32_t k = (kCapacityBlocks - blocks) / 7;
  if (length != kBlockLength || blocks > kCapacityBlocks || (kCapacityBlocks - blocks) % 7 != 0 ||
      k > kCapacityChanges) {
    why = "the drive came back with " + std::to_string(blocks) + " blocks of " + std::to_string(length) +
          " bytes, a capacity no command set";
    return false;
  }
  r.Reached = static_cast<int>(k);
  r.Inside = k > 0 && k < kCapacityChanges;
  return true;
}

// report-file: DB dumps into a file while the console waits for more.
void PrepareReport(Run& r) {
  r.Count = Draw(r.Rng, 1, 40);
  r.Input = "output report.txt\nfill !41,!42,256\n";
  for (uint32_t i = 0; i < r.Count; ++i) r.Input += "db 0,256\n";
}

std::string DumpLines(const std::string& text) {
  std::istringstream in(text);
  std::string line, dump;
  while (std::getline(in, line)) {
    if (line.find(": 41 42 41 42") != std::string::npos) dump += line + "\n";
  }
  return dump;
}

// `exact`: the killed run's file is the whole file of the run ended by EXIT; else
// it holds all its dump lines (a batch's answers are copied into the report too).
bool CheckReport(const Setup& s, Run& r, bool exact, std::string& why) {
  const std::string killed = ReadWhole(r.Drive.parent_path() / "report.txt");
  // The same commands ended by EXIT.
  const fs::path again = r.Dir / "again";
  fs::create_directories(again);
  CopyDrive(r.Drive, again / "drive");
  WriteWhole(again / "script.in", r.Input + "exit\n");
  if (!RunsCleanly({s.Program}, ProgramEnv(again / "drive", again), again, "script.in", why)) return false;
  const std::string ended = ReadWhole(again / "report.txt");
  const size_t lines = static_cast<size_t>(std::count(ended.begin(), ended.end(), '\n'));
  if (lines != r.Count * kDumpLines || DumpLines(ended) != ended) {
    why = "after EXIT the report file holds " + std::to_string(lines) + " lines, not the " +
          std::to_string(r.Count * kDumpLines) + " dump lines written";
    return false;
  }
  if (exact ? killed != ended : DumpLines(killed) != ended) {
    const size_t got = static_cast<size_t>(std::count(killed.begin(), killed.end(), '\n'));
    why = "killed at the prompt, the report file holds " + std::to_string(got) + " of the " + std::to_string(lines) +
          " lines written before it";
    return false;
  }
  r.Inside = true;
  return true;
}

// results-log: a record for each TEST UNIT READY; the lines of the log are
// what the check counts.
constexpr uint32_t kLogCommands = 300;

void PrepareLogCommands(Run& r, uint32_t count, const char* end) {
  r.Input.clear();
  for (uint32_t i = 0; i < count; ++i) r.Input += "test unit ready\n";
  r.Input += end;
  r.Count = count;
  r.Whole = static_cast<int>(count);
}

// Whole lines, each accepted by the log's checker, and how many TEST UNIT READYs
// they record. `exact`: all of them (the kill came after the last one ended).
bool CheckResultsLog(Run& r, bool exact, std::string& why) {
  const fs::path log = r.Dir / "results.log";
  const std::string text = ReadWhole(log);
  if (!text.empty() && text.back() != '\n') {
    why = "the results log ends in part of a line";
    return false;
  }
  const std::string checked = (r.Dir / "log-check.txt").string();
  const std::string command = std::string(RESULTS_LOG_PYTHON) + " " + RESULTS_LOG_CHECK + " '" + log.string() +
                              "' >'" + checked + "' 2>&1";
  if (std::system(command.c_str()) != 0) {
    why = "the results log is not valid:\n" + ReadWhole(checked);
    return false;
  }
  int records = 0;
  for (size_t at = text.find("\"command\":\"TEST UNIT READY\""); at != std::string::npos;
       at = text.find("\"command\":\"TEST UNIT READY\"", at + 1)) {
    ++records;
  }
  if (text.rfind("{\"record\":\"startup\"", 0) != 0 || records > r.Whole || (exact && records != r.Whole)) {
    why = "the results log records " + std::to_string(records) + " of the " + std::to_string(r.Whole) +
          " TEST UNIT READYs" + (exact ? " that ended" : "") + (text.empty() ? ", and no start-up" : "");
    return false;
  }
  r.Reached = records;
  r.Inside = exact || (records > 0 && records < r.Whole);
  return true;
}

// ---- running ---------------------------------------------------------------

// Reads the child's standard output until `text` has appeared (or the output ended
// or 30 s went by); true when it did.
bool ReadUntil(Child& child, std::string& out, const std::string& text, size_t times = 1) {
  const auto deadline = Clock::now() + std::chrono::seconds(30);
  auto seen = [&] {
    size_t n = 0;
    for (size_t at = out.find(text); at != std::string::npos && n < times; at = out.find(text, at + 1)) ++n;
    return n >= times;
  };
  while (!seen()) {
    if (Clock::now() > deadline) return false;
    struct pollfd p {child.Output, POLLIN, 0};
    if (poll(&p, 1, 50) <= 0) continue;
    char buffer[4096];
    const ssize_t n = read(child.Output, buffer, sizeof buffer);
    if (n <= 0) return seen();
    out.append(buffer, static_cast<size_t>(n));
  }
  return true;
}

// Runs the script from a file; once the console has asked the kind's last
// question before its work, waits `delay` and kills it, or (no delay) lets it
// finish. Gives the time from the question to the prompt after the work, or
// nothing on failure.
std::optional<std::chrono::microseconds> RunScript(const Setup& s, const Kind& kind, Run& r,
                                                   std::optional<std::chrono::microseconds> delay, std::string& why) {
  WriteWhole(r.Dir / "script.in", r.Input);
  Child child = Start({s.Program}, ProgramEnv(r.Drive, r.Dir), r.Dir, "script.in", true);
  std::string out;
  const bool asked = ReadUntil(child, out, kind.Anchor);
  const auto began = Clock::now();
  auto took = std::chrono::microseconds(0);
  if (asked && delay) {
    std::this_thread::sleep_for(*delay);
    kill(child.Pid, SIGKILL);
  } else if (asked) {
    std::string rest = out.substr(out.find(kind.Anchor) + kind.Anchor.size());
    ReadUntil(child, rest, "\nTarget_ID: 0 => ", kind.PromptsAfter);
    took = std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - began);
    ReadUntil(child, rest, "\nEnd of Program\n");
  }
  const int status = Reap(child, 60);
  if (!asked) {
    why = "drvbench never asked \"" + kind.Anchor + "\":\n" + out + ReadWhole(r.Dir / "stderr.txt");
    return std::nullopt;
  }
  const bool killed = WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
  const bool clean = WIFEXITED(status) && WEXITSTATUS(status) == 0;
  if (!(clean || (delay && killed))) {
    why = "drvbench ended with status " + std::to_string(status) + ":\n" + ReadWhole(r.Dir / "stderr.txt");
    return std::nullopt;
  }
  return took;
}

// Feeds the script through a pipe and kills the console once it waits at the
// prompt after the last line.
bool KillAtPrompt(const Setup& s, Run& r, std::string& why) {
  Child child = Start({s.Program}, ProgramEnv(r.Drive, r.Dir), r.Dir, "", true);
  const size_t lines = static_cast<size_t>(std::count(r.Input.begin(), r.Input.end(), '\n'));
  if (write(child.Input, r.Input.data(), r.Input.size()) != static_cast<ssize_t>(r.Input.size())) {
    why = "the script cannot be handed to drvbench";
    Reap(child, 0);
    return false;
  }
  // One prompt at the start and one after every line.
  std::string out;
  const bool waiting = ReadUntil(child, out, "\nTarget_ID: 0 => ", lines + 1);
  // A moment more, in which a console that wrote after its prompt would do so.
  std::this_thread::sleep_for(std::chrono::microseconds(Draw(r.Rng, 0, 3000)));
  kill(child.Pid, SIGKILL);
  Reap(child, 60);
  if (!waiting) {
    why = "drvbench never came to its prompt after the script:\n" + out;
    return false;
  }
  return true;
}

// Runs the script as a batch file followed by a READ DATA sweep that takes
// minutes, and kills the console in the sweep: the batch's earlier commands all
// passed their prompts.
bool KillInBatch(const Setup& s, Run& r, std::string& why) {
  WriteWhole(r.Dir / "run.bat", r.Input + "read data\n0\n1000\n1\n100000\n");
  Child child = Start({s.Program, "/T:0", "/B:run.bat"}, ProgramEnv(r.Drive, r.Dir), r.Dir, "/dev/null", true);
  std::string out;
  const bool sweeping = ReadUntil(child, out, "Loop count(");
  std::this_thread::sleep_for(std::chrono::microseconds(Draw(r.Rng, 0, 20000)));
  kill(child.Pid, SIGKILL);
  const int status = Reap(child, 60);
  if (!sweeping || !WIFSIGNALED(status)) {
    why = "the batch did not come to its sweep, or ended by itself:\n" + out;
    return false;
  }
  return true;
}

// The time the kind's work takes from its last question, from an unkilled run
// (which must pass the kind's check too, with all the work done).
std::optional<std::chrono::microseconds> Calibrate(const Setup& s, const Kind& kind, const fs::path& work,
                                                   const fs::path& model, int variant) {
  Run r = NewRun(0, work / (std::string(kind.Name) + "-whole"));
  r.Variant = variant;
  CopyDrive(model, r.Drive);
  kind.Prepare(r);
  std::string why;
  std::optional<std::chrono::microseconds> took;
  if (kind.Way != Way::AfterDelay) {
    WriteWhole(r.Dir / "script.in", r.Input);
    if (RunsCleanly({s.Program}, ProgramEnv(r.Drive, r.Dir), r.Dir, "script.in", why)) took.emplace(0);
  } else {
    took = RunScript(s, kind, r, std::nullopt, why);
  }
  if (!took) {
    std::cerr << kind.Name << ": the unkilled run fails: " << why << "\n";
    return std::nullopt;
  }
  if (!kind.Check(s, r, why)) {
    std::cerr << kind.Name << ": the unkilled run does not pass: " << why << "\n";
    return std::nullopt;
  }
  if (r.Reached != r.Whole) {
    std::cerr << kind.Name << ": the unkilled run did not finish its work (" << r.Reached << " of " << r.Whole
              << ")\n";
    return std::nullopt;
  }
  fs::remove_all(r.Dir);
  return took;
}

// Runs `runs` kills of one kind; the number of failed runs.
int RunKind(const Setup& setup, const Kind& kind, const fs::path& work, uint64_t runs, uint64_t firstSeed) {
  const fs::path model = work / (std::string(kind.Name) + "-model");
  if (!kind.Make(setup, model)) {
    std::cerr << kind.Name << ": the drive cannot be made\n";
    return 1;
  }
  {
    OpenDrive d(model);
    const auto page = d.Ok() ? d.SensePage(0x01, 3) : std::nullopt;
    if (!page || page->size() != 12) {
      std::cerr << kind.Name << ": page 01h of the new drive cannot be read\n";
      return 1;
    }
    gFactoryPage = *page;
  }
  // Each variant's time: the middle of three unkilled runs, as the machine's load
  // makes some slower.
  std::vector<std::chrono::microseconds> took;
  for (int v = 0; v < kind.Variants; ++v) {
    std::vector<std::chrono::microseconds> times;
    for (int i = 0; i < (kind.Way == Way::AfterDelay ? 3 : 1); ++i) {
      const auto once = Calibrate(setup, kind, work, model, v);
      if (!once) return 1;
      times.push_back(*once);
    }
    std::sort(times.begin(), times.end());
    took.push_back(times[times.size() / 2]);
  }
  int failures = 0;
  uint64_t inside = 0;
  const uint64_t insideWanted = runs >= 20 ? (runs + 9) / 10 : 0;
  uint64_t i = 0;
  for (; i < runs || (inside < insideWanted && i < 4 * runs); ++i) {
    Run r = NewRun(firstSeed + i, work / (std::string(kind.Name) + "-" + std::to_string(firstSeed + i)));
    CopyDrive(model, r.Drive);
    kind.Prepare(r);
    // Kills spread over the work and a little past its end.
    const auto length = took[static_cast<size_t>(std::max(r.Variant, 0))];
    const auto delay = std::chrono::microseconds(Draw(r.Rng, 0, static_cast<uint32_t>(length.count() * 11 / 10)));
    std::string why;
    const bool ran = kind.Way == Way::AtPrompt  ? KillAtPrompt(setup, r, why)
                     : kind.Way == Way::InBatch ? KillInBatch(setup, r, why)
                                                : RunScript(setup, kind, r, delay, why).has_value();
    if (!ran || !kind.Check(setup, r, why)) {
      ++failures;
      std::cerr << kind.Name << " seed " << r.Seed;
      if (kind.Way == Way::AfterDelay) std::cerr << " (killed " << delay.count() << " us after \"" << kind.Anchor << "\")";
      std::cerr << ": " << why << "\n  (kept in " << r.Dir.string() << ")\n";
      continue;
    }
    if (std::getenv("KILL_RUNS_VERBOSE")) std::cerr << r.Seed << " " << delay.count() << " us: " << r.Reached << " of " << r.Whole << "\n";
    if (r.Inside) ++inside;
    fs::remove_all(r.Dir);
  }
  std::cout << kind.Name << ": " << i << " runs, " << inside << " killed in the middle of the work (which takes";
  for (const auto& t : took) std::cout << " " << t.count() / 1000 << " ms";
  std::cout << ")\n";
  // A kind whose kills all landed before or after its work tested nothing.
  if (inside < insideWanted) {
    std::cerr << kind.Name << ": fewer than " << insideWanted << " kills landed in the middle of the work\n";
    ++failures;
  }
  return failures;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4 || argc > 6) {
    std::cerr << "usage: kill_runs DRVBENCH DRVBENCH-SIM KIND|all [RUNS [FIRST-SEED]]\n";
    return 2;
  }
  const Setup setup{fs::absolute(argv[1]).string(), fs::absolute(argv[2]).string()};
  const std::string only = argv[3];
  const uint64_t runs = argc > 4 ? std::stoull(argv[4]) : 100;
  const uint64_t firstSeed = argc > 5 ? std::stoull(argv[5]) : 1;

  auto plain = [](uint32_t blocks, const char* timing) {
    return [=](const Setup& s, const fs::path& dir) { return MakeDrive(s, dir, blocks, timing); };
  };
  auto sweep = [](uint32_t span) { return [=](Run& r) { PrepareSweep(r, span); }; };
  auto sweepCheck = [](uint32_t blocks) {
    return [=](const Setup& s, Run& r, std::string& why) { return CheckSweep(s, r, blocks, why); };
  };
  const std::string loopQuestion = "Loop count(";
  const Kind kinds[] = {
      {"write-mechanical", plain(1000, "mechanical"), sweep(1000), sweepCheck(1000), loopQuestion, 1, Way::AfterDelay, kSweepVariants},
      {"write-fast", plain(16000, "none"), sweep(16000), sweepCheck(16000), loopQuestion, 1, Way::AfterDelay, kSweepVariants},
      {"write-altered", [](const Setup& s, const fs::path& dir) { return MakeAlteredDrive(s, dir, 2000); },
       sweep(kAlteredSpan), [](const Setup& s, Run& r, std::string& why) { return CheckAltered(s, r, 2000, why); },
       loopQuestion, 1, Way::AfterDelay, kSweepVariants},
      {"mode-select-save", plain(1000, "none"), PrepareModeSelects, CheckModeSelects, "Input page (", kModeSelects},
      {"set-capacity-save", plain(kCapacityBlocks, "none"), PrepareCapacities, CheckCapacities,
       "\nTarget_ID: 0 => ", kCapacityChanges},
      {"report-file", plain(1000, "none"), PrepareReport,
       [](const Setup& s, Run& r, std::string& why) { return CheckReport(s, r, true, why); }, "", 0, Way::AtPrompt},
      {"report-file-batch", plain(1000, "mechanical"), PrepareReport,
       [](const Setup& s, Run& r, std::string& why) { return CheckReport(s, r, false, why); }, "", 0, Way::InBatch},
      {"results-log", plain(1000, "none"), [](Run& r) { PrepareLogCommands(r, kLogCommands, "exit\n"); },
       [](const Setup&, Run& r, std::string& why) { return CheckResultsLog(r, false, why); }, "\nTarget_ID: 0 => ",
       kLogCommands},
      {"results-log-batch", plain(1000, "mechanical"),
       [](Run& r) { PrepareLogCommands(r, Draw(r.Rng, 1, kLogCommands), ""); },
       [](const Setup&, Run& r, std::string& why) { return CheckResultsLog(r, true, why); }, "", 0, Way::InBatch},
  };

  std::string pattern = (fs::temp_directory_path() / "kill-runs-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) return 2;
  const fs::path work(pattern);
  int failures = 0;
  bool known = false;
  for (const Kind& kind : kinds) {
    if (only != "all" && only != kind.Name) continue;
    known = true;
    failures += RunKind(setup, kind, work, runs, firstSeed);
  }
  if (!known) {
    std::cerr << "no kind " << only << "\n";
    return 2;
  }
  if (failures == 0) fs::remove_all(work);
  return failures == 0 ? 0 : 1;
}
