// The soak of misbehaving drives: the real drvbench runs the session of
// session.txt (every command of the table) against two simulated drives whose
// every answer is drawn from a seed (`chaos = SEED` in drive.ini: random status,
// sense of random length, random data and lengths, delays and hangs), once for
// each of many seeds, on the virtual clock, so that every wait for a drive that
// never answers ends by its time-out in no real time.
//
//   chaos_soak DRVBENCH DRVBENCH-SIM SESSION FIRST-SEED SEEDS
//
// Each run passes when drvbench ends by itself within kRunSeconds of real time
// (no hang), with no signal (no crash) and exit status 2 when a command failed in
// it (a failure report or a time-out), 0 when none did, says "End of Program"
// last, writes nothing on standard error (no sanitizer report, no lost report
// output), leaves its report file closed with all it was given and a results log
// (DRVBENCH_LOG) whose every line the log's checker accepts, whatever the drives
// sent for their identification and sense data. Over all the
// runs together the drives must really have misbehaved: requests timed out and
// commands failed with sense data, or the soak proved nothing.
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "../support/exec_child.h"

namespace fs = std::filesystem;

namespace {

constexpr int kRunSeconds = 60;

std::string ReadWhole(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteWhole(const fs::path& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

// The session without its comment lines.
std::string SessionInput(const fs::path& file) {
  std::istringstream lines(ReadWhole(file));
  std::string line, input;
  while (std::getline(lines, line)) {
    if (!line.starts_with("#")) input += line + "\n";
  }
  return input;
}

struct Exit {
  bool Hung = false;
  int Status = 0;
};

// Runs argv in dir with files for its standard streams, in a session of its own
// (no controlling terminal), killing it when it outlives the deadline.
Exit Run(const std::vector<std::string>& argv, const std::vector<std::string>& env, const fs::path& dir) {
  pid_t pid = fork();
  if (pid == 0) {
    setsid();
    if (chdir(dir.c_str()) != 0) _exit(126);
    int in = open("session.in", O_RDONLY);
    int out = open("stdout.txt", O_WRONLY | O_CREAT | O_TRUNC, 0644);
    int err = open("stderr.txt", O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (in < 0 || out < 0 || err < 0) _exit(126);
    dup2(in, 0);
    dup2(out, 1);
    dup2(err, 2);
    test_support::ExecProgram(argv, env);
  }
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(kRunSeconds);
  Exit exit;
  while (waitpid(pid, &exit.Status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > deadline) {
      exit.Hung = true;
      kill(pid, SIGKILL);
      waitpid(pid, &exit.Status, 0);
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return exit;
}

// A drive of `blocks` blocks that answers from the seed, as fast as its media file.
bool MakeDrive(const std::string& simTool, const fs::path& dir, uint64_t seed) {
  std::string command = simTool + " create '" + dir.string() + "' --blocks 300 >/dev/null";
  if (std::system(command.c_str()) != 0) return false;
  std::string ini = ReadWhole(dir / "drive.ini");
  size_t at = ini.find("timing = mechanical");
  if (at == std::string::npos) return false;
  ini.replace(at, std::string("timing = mechanical").size(), "timing = none");
  // [faults] is the last section of the file the tool writes.
  ini += "chaos = " + std::to_string(seed) + "\n";
  WriteWhole(dir / "drive.ini", ini);
  return true;
}

size_t Count(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

// What the results log's checker finds wrong with the run's log; empty when nothing.
std::string LogFault(const fs::path& dir) {
  const std::string checked = (dir / "log-check.txt").string();
  const std::string command = std::string(RESULTS_LOG_PYTHON) + " " + RESULTS_LOG_CHECK + " '" +
                              (dir / "results.log").string() + "' >'" + checked + "' 2>&1";
  if (std::system(command.c_str()) == 0) return "";
  const std::string fault = ReadWhole(checked).substr(0, 4000);
  return fault.empty() ? "the checker failed" : fault;
}

// Whether a command of the session was reported as failed: a failure report, a
// time-out, or a status line of the transport, on the screen after the start-up scan
// (which is no command) or in the report file the session writes with OUTPUT.
bool FailureShown(const std::string& out, const std::string& report) {
  static const char* const kFailureTexts[] = {
      "Command Failed", "Command timed out", "Selection Timeout", "Data OverRun/UnderRun", "Unexpected Bus Free",
      "Target Phase Sequence error", "WARNING: SCSI aborted", "Invalid SCSI request", "Invalid Host Adapter number",
      "SCSI device not installed", "ERROR: Other error", "Busy", "Reservation Conflict", "Condition Met/Good",
      "Intermeditate", "Unknown SCSI Status"};
  const size_t session = out.find("Target_ID: ");
  if (session == std::string::npos) return false;
  for (const char* text : kFailureTexts) {
    if (out.find(text, session) != std::string::npos || report.find(text) != std::string::npos) return true;
  }
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 6) {
    std::cerr << "usage: chaos_soak DRVBENCH DRVBENCH-SIM SESSION FIRST-SEED SEEDS\n";
    return 2;
  }
  const std::string program = fs::absolute(argv[1]).string();
  const std::string simTool = fs::absolute(argv[2]).string();
  const std::string input = SessionInput(argv[3]);
  const uint64_t firstSeed = std::stoull(argv[4]);
  const uint64_t seeds = std::stoull(argv[5]);

  std::string pattern = (fs::temp_directory_path() / "chaos-soak-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) return 2;
  const fs::path work(pattern);

  int failures = 0;
  size_t timeouts = 0, failed = 0, prompts = 0;
  for (uint64_t seed = firstSeed; seed < firstSeed + seeds; ++seed) {
    fs::path dir = work / ("seed-" + std::to_string(seed));
    fs::create_directories(dir);
    if (!MakeDrive(simTool, dir / "a", seed) || !MakeDrive(simTool, dir / "b", seed + 1000000)) {
      std::cerr << "seed " << seed << ": the drives cannot be made\n";
      return 2;
    }
    WriteWhole(dir / "session.in", input);
    std::vector<std::string> env = {
        "SCSIMGR=0:0=sim:" + (dir / "a").string() + " 0:1=sim:" + (dir / "b").string(),
        "DRVBENCH_CLOCK=virtual",
        "DRVBENCH_SHELL=/bin/false",
        "DRVBENCH_TRACE=" + (dir / "trace.txt").string(),
        "DRVBENCH_LOG=" + (dir / "results.log").string(),
        "HOME=" + dir.string(),
        "PATH=/usr/bin:/bin",
    };
    for (const char* name : {"ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS"}) {
      if (const char* value = std::getenv(name)) env.push_back(std::string(name) + "=" + value);
    }
    Exit exit = Run({program}, env, dir);
    const std::string out = ReadWhole(dir / "stdout.txt");
    const std::string err = ReadWhole(dir / "stderr.txt");
    timeouts += Count(out, "Command timed out");
    failed += Count(out, "Sense Key  = ");
    prompts += Count(out, "Target_ID: ");

    std::string why;
    if (exit.Hung) {
      why = "still running after " + std::to_string(kRunSeconds) + " seconds (a hang)";
    } else if (WIFSIGNALED(exit.Status)) {
      why = "killed by signal " + std::to_string(WTERMSIG(exit.Status));
    } else if (const int want = FailureShown(out, ReadWhole(dir / "SOAK.RPT")) ? 2 : 0; WEXITSTATUS(exit.Status) != want) {
      why = "exit status " + std::to_string(WEXITSTATUS(exit.Status)) + ", expected " + std::to_string(want);
    } else if (!out.ends_with("\nEnd of Program\n")) {
      why = "standard output does not end with \"End of Program\"";
    } else if (!err.empty()) {
      why = "standard error is not empty";
    } else if (out.find("Report output could not be completed") != std::string::npos) {
      why = "report output was lost";
    } else if (std::string fault = LogFault(dir); !fault.empty()) {
      why = "the results log is not valid:\n" + fault;
    }
    if (!why.empty()) {
      ++failures;
      std::cerr << "seed " << seed << ": " << why << "\n  (kept in " << dir.string() << ")\n";
      if (!err.empty()) std::cerr << err.substr(0, 4000) << "\n";
      continue;
    }
    fs::remove_all(dir);
  }
  std::cout << seeds << " seeds: " << prompts << " prompts, " << failed << " failures decoded, " << timeouts
            << " time-outs\n";
  if (timeouts == 0 || failed == 0) {
    std::cerr << "the drives never timed out or never failed with sense: the soak tested nothing\n";
    ++failures;
  }
  if (failures == 0) fs::remove_all(work);
  return failures == 0 ? 0 : 1;
}
