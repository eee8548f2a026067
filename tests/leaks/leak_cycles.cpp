// Many cycles of the shell's own commands in one run of the real drvbench, with
// the process looked at from outside at its prompt: its open descriptors, its
// memory, its threads and its children must not grow.
//
//   leak_cycles DRVBENCH DRVBENCH-SIM CYCLES [--no-memory]
//
// One cycle: OUTPUT to a report file, one report line, CONSOLE; BATCH of a small
// file that shows the buffer; HELP of a command; a line for the system's shell.
// Every tenth cycle the report goes to a printer command instead, and its batch
// file also runs a line through the system's shell. After a warm-up and at a few
// points after it the test waits for the prompt behind a marker command (drvbench
// is then blocked reading its standard input) and reads /proc/PID: the
// descriptors must be those of the warm-up (the last batch file run aside, which
// stays bound until the next BATCH),
// no child process (running or zombie) may be left, the thread count must stay,
// and VmRSS, RssAnon and VmData may grow by at most kMemoryAllowanceKb. A program run through the shell must
// get only its standard streams. Each stretch of cycles must also have produced
// exactly the messages its commands print, or the cycles ran nothing.
//
// --no-memory leaves out the memory limits: on a sanitizer build the allocator's
// quarantine and shadow grow by design, and the leak checker at exit sees leaks.
#include <fcntl.h>
#include <poll.h>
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
#include <map>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "../support/exec_child.h"

namespace fs = std::filesystem;

namespace {

constexpr int kWarmUpCycles = 200;
constexpr int kPrinterEvery = 10;  // cycles 5, 15, 25, ... print instead of writing the file
constexpr int kStepSeconds = 120;  // the longest a stretch of cycles may take
// Allocator noise: glibc grows and trims the top of its heap in steps of about
// 132 KiB, so a flat process may move by one step between two looks. A leak of
// 64 bytes a cycle costs at least 80 (the chunk header) times the cycles after
// the warm-up: 784 KiB over 10,000 cycles, well above the allowance.
constexpr long kMemoryAllowanceKb = 256;

const char kReportFile[] = "cycle.lst";
const char kPrinted[] = "printed.txt";
// The shown line of DB 0,1 on a buffer of zeroes, as it must stand in the report.
const char kOneByteLine[] = "   0: 00                                                .\n";
const char kTwoByteLine[] = "   0: 00 00                                             ..\n";
const char kPrompt[] = "Target_ID: 0 => ";

std::string ReadWhole(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteWhole(const fs::path& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

size_t Count(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

// drvbench on pipes: its standard input written by the test, its standard output
// read back by it; standard error goes to a file.
class Console {
 public:
  bool Start(const std::vector<std::string>& argv, const std::vector<std::string>& env, const fs::path& dir) {
    int inPipe[2], outPipe[2];
    if (pipe2(inPipe, O_CLOEXEC) != 0 || pipe2(outPipe, O_CLOEXEC) != 0) return false;
    Pid_ = fork();
    if (Pid_ < 0) return false;
    if (Pid_ == 0) {
      setsid();  // no controlling terminal: lines come from the pipe
      int err = open((dir / "stderr.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      if (chdir(dir.c_str()) != 0 || err < 0) _exit(126);
      dup2(inPipe[0], 0);
      dup2(outPipe[1], 1);
      dup2(err, 2);
      // Only the standard streams go along, so every other descriptor the test
      // later finds is one drvbench opened itself.
      close_range(3, ~0U, 0);
      test_support::ExecProgram(argv, env);
    }
    close(inPipe[0]);
    close(outPipe[1]);
    In_ = inPipe[1];
    Out_ = outPipe[0];
    fcntl(In_, F_SETFL, O_NONBLOCK);
    return true;
  }

  pid_t Pid() const { return Pid_; }

  // Writes the input and reads the output until `until` has appeared in it; the
  // output up to and including it is returned. False: drvbench ended or took too long.
  bool Talk(const std::string& input, const std::string& until, std::string& output) {
    output.clear();
    size_t written = 0;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(kStepSeconds);
    for (;;) {
      size_t end = Pending_.find(until);
      if (end != std::string::npos && written == input.size()) {
        output = Pending_.substr(0, end + until.size());
        Pending_.erase(0, end + until.size());
        return true;
      }
      if (std::chrono::steady_clock::now() > deadline) {
        Why_ = "no answer within " + std::to_string(kStepSeconds) + " seconds";
        return false;
      }
      pollfd fds[2] = {{Out_, POLLIN, 0}, {In_, POLLOUT, 0}};
      int count = written < input.size() ? 2 : 1;
      if (poll(fds, count, 1000) < 0 && errno != EINTR) return Fail("poll failed");
      if (count == 2 && (fds[1].revents & (POLLOUT | POLLERR))) {
        ssize_t n = write(In_, input.data() + written, input.size() - written);
        if (n < 0 && errno != EAGAIN && errno != EINTR) return Fail("its standard input was closed");
        if (n > 0) written += static_cast<size_t>(n);
      }
      if (fds[0].revents & (POLLIN | POLLHUP)) {
        char buffer[65536];
        ssize_t n = read(Out_, buffer, sizeof buffer);
        if (n == 0) return Fail("it ended");
        if (n > 0) Pending_.append(buffer, static_cast<size_t>(n));
      }
    }
  }

  // Closes its standard input and waits for it to end; the rest of its output is kept.
  int Finish(std::string& rest) {
    close(In_);
    In_ = -1;
    char buffer[65536];
    ssize_t n;
    while ((n = read(Out_, buffer, sizeof buffer)) > 0) Pending_.append(buffer, static_cast<size_t>(n));
    rest = std::exchange(Pending_, std::string());
    int status = 0;
    waitpid(Pid_, &status, 0);
    Pid_ = -1;
    return status;
  }

  void Kill() {
    if (Pid_ <= 0) return;
    kill(Pid_, SIGKILL);
    waitpid(Pid_, nullptr, 0);
    Pid_ = -1;
  }

  const std::string& Why() const { return Why_; }

 private:
  bool Fail(const std::string& why) {
    Why_ = why;
    return false;
  }

  pid_t Pid_ = -1;
  int In_ = -1, Out_ = -1;
  std::string Pending_;
  std::string Why_;
};

// What the process holds at one look.
struct Look {
  int Cycle = 0;
  std::map<int, std::string> Fds;  // descriptor -> what it refers to
  std::map<std::string, long> Status;
  std::vector<std::string> Children;
};

std::map<int, std::string> OpenDescriptors(pid_t pid) {
  std::map<int, std::string> fds;
  std::error_code ec;
  for (const fs::directory_entry& entry : fs::directory_iterator("/proc/" + std::to_string(pid) + "/fd", ec)) {
    std::error_code linkError;
    fs::path target = fs::read_symlink(entry.path(), linkError);
    fds[std::stoi(entry.path().filename().string())] = linkError ? "?" : target.string();
  }
  return fds;
}

std::map<std::string, long> StatusFigures(pid_t pid) {
  std::map<std::string, long> figures;
  std::istringstream lines(ReadWhole("/proc/" + std::to_string(pid) + "/status"));
  std::string line;
  while (std::getline(lines, line)) {
    size_t colon = line.find(':');
    if (colon == std::string::npos) continue;
    std::string name = line.substr(0, colon);
    if (name == "VmRSS" || name == "RssAnon" || name == "VmData" || name == "Threads") {
      figures[name] = std::strtol(line.c_str() + colon + 1, nullptr, 10);
    }
  }
  return figures;
}

// Every process whose parent is pid, running or a zombie, as "PID (name) STATE".
std::vector<std::string> ChildrenOf(pid_t pid) {
  std::vector<std::string> children;
  std::error_code ec;
  for (const fs::directory_entry& entry : fs::directory_iterator("/proc", ec)) {
    const std::string name = entry.path().filename().string();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::string stat = ReadWhole(entry.path() / "stat");
    size_t close = stat.rfind(')');
    if (close == std::string::npos) continue;
    char state = 0;
    long parent = 0;
    if (std::sscanf(stat.c_str() + close + 1, " %c %ld", &state, &parent) != 2) continue;
    if (parent == pid) children.push_back(name + " " + stat.substr(stat.find('('), close - stat.find('(') + 1) + " " + state);
  }
  return children;
}

Look LookAt(pid_t pid, int cycle) {
  Look look;
  look.Cycle = cycle;
  look.Fds = OpenDescriptors(pid);
  look.Status = StatusFigures(pid);
  look.Children = ChildrenOf(pid);
  return look;
}

// The descriptors of `from` that `to` does not hold as they were, at most ten of them.
std::string Missing(const std::map<int, std::string>& from, const std::map<int, std::string>& to) {
  std::string text;
  int shown = 0;
  for (const auto& [fd, target] : from) {
    auto it = to.find(fd);
    if (it != to.end() && it->second == target) continue;
    text += ++shown <= 10 ? "    " + std::to_string(fd) + " -> " + target + "\n" : "";
  }
  if (shown > 10) text += "    ... " + std::to_string(shown) + " in all\n";
  return text;
}

bool PrinterCycle(int cycle) { return cycle % kPrinterEvery == kPrinterEvery / 2; }

// The descriptors but the bound batch file, which CheckAtPrompt looks at; which
// of the two batch files it is depends on the cycle.
std::map<int, std::string> WithoutBatchFile(std::map<int, std::string> fds) {
  std::erase_if(fds, [](const auto& entry) { return entry.second.ends_with(".bat"); });
  return fds;
}

struct Checker {
  bool CheckMemory = true;
  int Failures = 0;

  void Fail(const std::string& what) {
    ++Failures;
    std::cerr << "FAIL: " << what << "\n";
  }

  void Expect(bool ok, const std::string& what) {
    if (!ok) Fail(what);
  }

  // At a prompt every batch file has ended and every child program has been waited
  // for. The last batch file run stays bound until the next BATCH binds its own,
  // so one may be open, and only the one the last cycle ran.
  void CheckAtPrompt(const Look& now) {
    const std::string at = "after cycle " + std::to_string(now.Cycle) + ": ";
    const std::string last = PrinterCycle(now.Cycle) ? "/shell.bat" : "/small.bat";
    int batchFiles = 0;
    for (const auto& [fd, target] : now.Fds) {
      if (!target.ends_with(".bat")) continue;
      ++batchFiles;
      if (!target.ends_with(last)) Fail(at + "a batch file other than the last one is open: " + target);
    }
    if (batchFiles > 1) Fail(at + std::to_string(batchFiles) + " batch files are open");
    if (!now.Children.empty()) {
      std::string list;
      for (size_t i = 0; i < now.Children.size() && i < 5; ++i) list += " [" + now.Children[i] + "]";
      if (now.Children.size() > 5) list += " ...";
      Fail(at + std::to_string(now.Children.size()) + " child processes are left over:" + list);
    }
  }

  // A look after the warm-up against the look at its end.
  void Compare(const Look& base, const Look& now) {
    const std::string at = "after cycle " + std::to_string(now.Cycle) + ": ";
    if (WithoutBatchFile(now.Fds) != WithoutBatchFile(base.Fds)) {
      Fail(at + "the open descriptors went from " + std::to_string(base.Fds.size()) + " at cycle " +
           std::to_string(base.Cycle) + " to " + std::to_string(now.Fds.size()) + "\n  new:\n" +
           Missing(now.Fds, base.Fds) + "  gone:\n" + Missing(base.Fds, now.Fds));
    }
    Expect(now.Status.at("Threads") == base.Status.at("Threads"),
           at + "threads went from " + std::to_string(base.Status.at("Threads")) + " to " +
               std::to_string(now.Status.at("Threads")));
    if (!CheckMemory) return;
    for (const char* name : {"VmRSS", "RssAnon", "VmData"}) {
      long growth = now.Status.at(name) - base.Status.at(name);
      Expect(growth <= kMemoryAllowanceKb, at + name + " grew by " + std::to_string(growth) + " kB since cycle " +
                                               std::to_string(base.Cycle) + " (allowed " +
                                               std::to_string(kMemoryAllowanceKb) + " kB)");
    }
  }
};


std::string CycleInput(int cycle) {
  if (PrinterCycle(cycle)) return "OUTPUT LPT1\nDB 0,1\nCONSOLE\nBATCH shell.bat\nHELP BATCH\necho dos ran\n";
  return std::string("OUTPUT ") + kReportFile + "\nDB 0,1\nCONSOLE\nBATCH small.bat\nHELP BATCH\necho dos ran\n";
}

// A command that changes nothing and says a text of its own: when that text and
// the prompt after it have come, drvbench is waiting for its next line.
std::string Marker(int cycle) { return "HELP ZZMARK" + std::to_string(cycle) + "\n"; }
std::string MarkerAnswer(int cycle) {
  return "No help entry for: ZZMARK" + std::to_string(cycle) + "\n\n" + kPrompt;
}

// Runs cycles first..last and checks that every command of them did its work.
bool RunCycles(Console& console, Checker& check, int first, int last) {
  std::string input;
  int printed = 0;
  for (int cycle = first; cycle <= last; ++cycle) {
    input += CycleInput(cycle);
    if (PrinterCycle(cycle)) ++printed;
  }
  std::string output;
  if (!console.Talk(input + Marker(last), MarkerAnswer(last), output)) {
    check.Fail("cycles " + std::to_string(first) + ".." + std::to_string(last) + ": " + console.Why());
    return false;
  }
  const size_t n = static_cast<size_t>(last - first + 1);
  const std::string where = "cycles " + std::to_string(first) + ".." + std::to_string(last) + ": ";
  struct Expected {
    std::string Text;
    size_t Times;
  };
  const Expected expected[] = {
      {"\nOutput directed to CYCLE.LST\n", n - static_cast<size_t>(printed)},
      {"\nOutput directed to LPT1\n", static_cast<size_t>(printed)},
      {"\nOutput directed to CONSOLE\n", n},
      {std::string(kPrompt) + "DB 0,2\n" + kTwoByteLine, n},  // the batch line, echoed, and its report
      // run from the batch file, the program gets neither it nor the help file
      {std::string(kPrompt) + "LS /PROC/SELF/FD\n0\n1\n2\n3\n\n", static_cast<size_t>(printed)},
      {"\nBATCH file\n  Runs a text file of command lines", n},
      {"dos ran\n", n},
      {kOneByteLine, 0},  // it went to the report file or the printer
      {"Cannot ", 0},
      {"Report output could not be completed", 0},
      {"DOS Error", 0},
  };
  for (const Expected& e : expected) {
    size_t seen = Count(output, e.Text);
    check.Expect(seen == e.Times, where + "\"" + e.Text + "\" seen " + std::to_string(seen) + " times, not " +
                                      std::to_string(e.Times));
  }
  return true;
}

// A program run through the system's shell must get only its standard streams:
// `ls /proc/self/fd` then lists 0, 1, 2 and the directory it reads itself. It is
// run once with the report on a file and once with it on the printer, so that
// neither the report nor the printer's pipe may go along.
void CheckShellChildDescriptors(Console& console, Checker& check, int cycle) {
  struct Report {
    std::string Command, Message;
  };
  const Report reports[] = {
      {std::string("OUTPUT ") + kReportFile, "Output directed to CYCLE.LST"},
      {"OUTPUT LPT1", "Output directed to LPT1"},
  };
  for (const Report& report : reports) {
    std::string output;
    if (!console.Talk(report.Command + "\nls /proc/self/fd\nCONSOLE\n" + Marker(cycle), MarkerAnswer(cycle), output)) {
      check.Fail("ls /proc/self/fd: " + console.Why());
      return;
    }
    // The listing follows the prompt after the OUTPUT message and ends at the next prompt.
    const std::string before = report.Message + "\n\n" + kPrompt;
    size_t from = output.find(before);
    size_t to = from == std::string::npos ? from : output.find(std::string("\n\n") + kPrompt, from + before.size());
    std::string listing = to == std::string::npos ? output : output.substr(from + before.size(), to + 1 - from - before.size());
    check.Expect(listing == "0\n1\n2\n3\n", "after cycle " + std::to_string(cycle) + ", " + report.Command +
                                                 ": a program run through the shell holds more than its " +
                                                 "standard streams:\n" + listing);
  }
}

bool MakeDrive(const std::string& simTool, const fs::path& dir) {
  std::string command = simTool + " create '" + dir.string() + "' --blocks 2000 >/dev/null";
  return std::system(command.c_str()) == 0;
}

// The cycles at which the process is looked at: the end of the warm-up, three
// points between, and the last cycle.
std::vector<int> LookPoints(int cycles) {
  std::vector<int> points = {kWarmUpCycles};
  for (int quarter = 1; quarter <= 4; ++quarter) {
    int point = kWarmUpCycles + (cycles - kWarmUpCycles) * quarter / 4;
    if (point > points.back()) points.push_back(point);
  }
  return points;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4 || argc > 5 || (argc == 5 && std::string(argv[4]) != "--no-memory")) {
    std::cerr << "usage: leak_cycles DRVBENCH DRVBENCH-SIM CYCLES [--no-memory]\n";
    return 2;
  }
  const std::string program = fs::absolute(argv[1]).string();
  const std::string simTool = fs::absolute(argv[2]).string();
  const int cycles = std::atoi(argv[3]);
  if (cycles <= kWarmUpCycles) {
    std::cerr << "CYCLES must be more than the " << kWarmUpCycles << " of the warm-up\n";
    return 2;
  }
  Checker check;
  check.CheckMemory = argc != 5;

  std::string pattern = (fs::temp_directory_path() / "leak-cycles-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) return 2;
  const fs::path work(pattern);
  if (!MakeDrive(simTool, work / "a")) {
    std::cerr << "the drive cannot be made\n";
    return 2;
  }
  WriteWhole(work / "small.bat", "db 0,2\n");
  WriteWhole(work / "shell.bat", "db 0,2\nls /proc/self/fd\n");

  std::vector<std::string> env = {
      "SCSIMGR=0:0=sim:" + (work / "a").string(),
      "DRVBENCH_PRINTER=cat >>" + (work / kPrinted).string(),
      "DRVBENCH_TRACE=" + (work / "trace.txt").string(),
      "HOME=" + work.string(),
      "PATH=/usr/bin:/bin",
  };
  for (const char* name : {"ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS"}) {
    if (const char* value = std::getenv(name)) env.push_back(std::string(name) + "=" + value);
  }
  Console console;
  if (!console.Start({program, "/T:0"}, env, work)) {
    std::cerr << "drvbench cannot be started\n";
    return 2;
  }

  auto started = std::chrono::steady_clock::now();
  std::string output;
  bool running = console.Talk(Marker(0), MarkerAnswer(0), output);
  if (!running) check.Fail("start-up: " + console.Why());
  Look base;
  int done = 0, looks = 0;
  for (int point : LookPoints(cycles)) {
    if (!running) break;
    running = RunCycles(console, check, done + 1, point);
    done = point;
    if (!running) break;
    Look now = LookAt(console.Pid(), point);
    std::cout << "cycle " << point << ": " << now.Fds.size() << " descriptors";
    for (const auto& [name, value] : now.Status) std::cout << ", " << name << " " << value;
    std::cout << ", " << now.Children.size() << " children" << std::endl;
    check.CheckAtPrompt(now);
    // The report of the last cycle to a file is all the file holds.
    const std::string report = ReadWhole(work / kReportFile);
    check.Expect(report == kOneByteLine, "after cycle " + std::to_string(point) + ": the report file holds \"" +
                                             report + "\"");
    if (point == kWarmUpCycles) {
      base = now;
    } else {
      check.Compare(base, now);
    }
    CheckShellChildDescriptors(console, check, point);
    ++looks;
  }

  if (running) {
    std::string rest;
    running = console.Talk("EXIT\n", "\nEnd of Program\n", output);
    int status = console.Finish(rest);
    check.Expect(running && rest.empty(), "EXIT did not end the program with \"End of Program\"" + rest);
    check.Expect(WIFEXITED(status) && WEXITSTATUS(status) == 0,
                 "drvbench did not end with status 0 (" + std::to_string(status) + ")");
  } else {
    console.Kill();
  }
  const std::string err = ReadWhole(work / "stderr.txt");
  check.Expect(err.empty(), "standard error is not empty:\n" + err.substr(0, 4000));

  // Every printer cycle printed its line and two page ends (the dump's and CONSOLE's);
  // the printer during each look got only CONSOLE's page end.
  size_t printerCycles = 0;
  for (int cycle = 1; cycle <= done; ++cycle) printerCycles += PrinterCycle(cycle) ? 1 : 0;
  const std::string printed = ReadWhole(work / kPrinted);
  const size_t lines = Count(printed, kOneByteLine), pageEnds = Count(printed, "\f\n");
  check.Expect(lines == printerCycles && pageEnds == 2 * printerCycles + static_cast<size_t>(looks),
               "the printer got " + std::to_string(lines) + " report lines and " + std::to_string(pageEnds) +
                   " page ends for " + std::to_string(printerCycles) + " printer cycles and " +
                   std::to_string(looks) + " looks");

  double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  std::cout << done << " cycles in " << seconds << " s" << (check.CheckMemory ? "" : " (memory not checked)")
            << ": " << (check.Failures == 0 ? "flat" : std::to_string(check.Failures) + " failures") << "\n";
  if (check.Failures == 0) {
    fs::remove_all(work);
  } else {
    std::cerr << "(work directory kept in " << work.string() << ")\n";
  }
  return check.Failures == 0 ? 0 : 1;
}
