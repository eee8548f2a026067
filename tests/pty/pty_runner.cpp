// Runs drvbench on a pseudo-terminal and drives it key by key: the line editor,
// the history, the More prompt, Ctrl-C and Ctrl-Y, and the terminal's restoration.
//
// File format (.keys), one file a table of cases:
//
//   === name of the case
//   args ...                    program arguments, split at blanks
//   env NAME=VALUE              one variable (repeatable); ${WORK} is the work directory
//   sim DIR [options]           a simulated drive made with drvbench-sim create in ${WORK}/DIR
//   append FILE TEXT            appends the line TEXT to ${WORK}/FILE before the program
//                               starts (a fault in a simulated drive's drive.ini)
//   pipe                        the program's standard output is a pipe the runner reads,
//                               not the terminal (its input and controlling terminal stay)
//   stalled-input TEXT          the program's standard input is a pipe that brings TEXT and
//                               a line end (nothing when TEXT is empty), then nothing more
//                               and no end: a script that stalls; the keyboard stays
//   send KEYS                   types keys: text, with <Enter> <Esc> <BS> <Up> <Down> <Left>
//                               <Right> <Home> <End> <Ins> <Del> <PgUp> <PgDn> <C-c> <C-y>
//   wait TEXT                   waits (10 s at most) until TEXT appears in the output after
//                               the last send; the checked region ends where it was found
//   absent TEXT                 TEXT is not in the region between the last send and the last wait
//   signal NAME                 sends the signal (TERM, HUP, INT, QUIT, SEGV, BUS, FPE, ILL,
//                               ABRT, ...) to the program
//   unread                      from here on nothing the program writes is read, so its
//                               output backs up in the terminal as on a stalled line
//   pause MS                    lets MS milliseconds go by (reading output, unless unread)
//   count N TEXT                TEXT appears at least N times after the last send
//   wait-count N TEXT           waits until TEXT has appeared N times after the last send,
//                               for as long as it keeps appearing: 10 s at most between
//                               two (a loop's rounds counted, however fast the machine);
//                               the checked region ends after the Nth
//   rss-mark                    notes the program's resident memory (VmRSS)
//   rss-within KIB              the resident memory is within KIB KiB of the noted one
//   hangup                      closes the terminal's master side: the line is hung up
//   exit N                      waits for the program to end with exit code N, or
//                               "signal [NAME]": ended by a signal (by that one)
//   raw                         the terminal is in the program's raw mode (not canonical,
//                               no echo)
//   cooked                      the terminal's settings are again exactly those it had
//                               before the program started (every flag and control character)
//
// Output is compared as raw terminal text, escape sequences included (\e for ESC,
// \b for Backspace). ${NAME:-DEFAULT} in a step is the runner's environment
// variable NAME, or DEFAULT (a soak can be made longer than its ctest run that way).
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "../support/exec_child.h"

namespace fs = std::filesystem;

namespace {

struct Step {
  std::string Keyword, Argument;
  int Line;
};
struct Case {
  std::string Name;
  int Line;
  std::vector<std::string> Args, Env;
  std::vector<std::pair<std::string, std::string>> Sims, Appends;
  bool OutputToPipe = false;
  std::optional<std::string> StalledInput;
  std::vector<Step> Steps;
};

std::string Replace(std::string text, const std::string& from, const std::string& to) {
  for (size_t pos = 0; (pos = text.find(from, pos)) != std::string::npos; pos += to.size()) text.replace(pos, from.size(), to);
  return text;
}

std::vector<std::string> SplitBlanks(const std::string& text) {
  std::vector<std::string> words;
  std::istringstream in(text);
  for (std::string w; in >> w;) words.push_back(w);
  return words;
}

int SignalNumber(const std::string& name) {
  static const std::map<std::string, int> kSignals = {
      {"TERM", SIGTERM}, {"HUP", SIGHUP}, {"INT", SIGINT},   {"QUIT", SIGQUIT}, {"SEGV", SIGSEGV},
      {"BUS", SIGBUS},   {"FPE", SIGFPE}, {"ILL", SIGILL},   {"ABRT", SIGABRT}, {"SYS", SIGSYS},
      {"TRAP", SIGTRAP}, {"XCPU", SIGXCPU}, {"XFSZ", SIGXFSZ}, {"ALRM", SIGALRM}, {"USR1", SIGUSR1},
      {"USR2", SIGUSR2}, {"VTALRM", SIGVTALRM}, {"PROF", SIGPROF}};
  auto it = kSignals.find(name);
  return it == kSignals.end() ? 0 : it->second;
}

// Where two terminal settings differ, in words; empty when they are the same.
std::string TermiosDifference(const struct termios& want, const struct termios& got) {
  std::string diff;
  auto flags = [&](const char* name, tcflag_t a, tcflag_t b) {
    if (a != b) {
      char text[96];
      std::snprintf(text, sizeof text, " %s %o instead of %o;", name, static_cast<unsigned>(b),
                    static_cast<unsigned>(a));
      diff += text;
    }
  };
  flags("c_iflag", want.c_iflag, got.c_iflag);
  flags("c_oflag", want.c_oflag, got.c_oflag);
  flags("c_cflag", want.c_cflag, got.c_cflag);
  flags("c_lflag", want.c_lflag, got.c_lflag);
  for (size_t i = 0; i < NCCS; ++i) {
    if (want.c_cc[i] != got.c_cc[i]) diff += " c_cc[" + std::to_string(i) + "] changed;";
  }
  if (cfgetispeed(&want) != cfgetispeed(&got) || cfgetospeed(&want) != cfgetospeed(&got)) diff += " speed changed;";
  return diff;
}

std::vector<Case> ParseFile(const std::string& path) {
  std::ifstream in(path);
  std::vector<Case> cases;
  std::string line;
  int number = 0;
  while (std::getline(in, line)) {
    ++number;
    if (line.empty() || line[0] == '#') continue;
    if (line.rfind("=== ", 0) == 0) {
      cases.push_back(Case{line.substr(4), number, {}, {}, {}, {}, false, std::nullopt, {}});
      continue;
    }
    if (cases.empty()) {
      std::cerr << path << ":" << number << ": a case starts with \"=== name\"\n";
      std::exit(2);
    }
    size_t space = line.find(' ');
    std::string keyword = line.substr(0, space), rest = space == std::string::npos ? "" : line.substr(space + 1);
    Case& c = cases.back();
    if (keyword == "args") {
      c.Args = SplitBlanks(rest);
    } else if (keyword == "env") {
      c.Env.push_back(rest);
    } else if (keyword == "sim") {
      size_t blank = rest.find(' ');
      c.Sims.emplace_back(rest.substr(0, blank), blank == std::string::npos ? "" : rest.substr(blank + 1));
    } else if (keyword == "append") {
      size_t blank = rest.find(' ');
      c.Appends.emplace_back(rest.substr(0, blank), blank == std::string::npos ? "" : rest.substr(blank + 1));
    } else if (keyword == "pipe") {
      c.OutputToPipe = true;
    } else if (keyword == "stalled-input") {
      c.StalledInput = rest;
    } else if (keyword == "signal" && SignalNumber(rest) == 0) {
      std::cerr << path << ":" << number << ": unknown signal " << rest << "\n";
      std::exit(2);
    } else if (keyword == "send" || keyword == "wait" || keyword == "absent" || keyword == "signal" ||
               keyword == "exit" || keyword == "cooked" || keyword == "raw" || keyword == "unread" ||
               keyword == "hangup" || keyword == "pause" || keyword == "count" || keyword == "wait-count" ||
               keyword == "rss-mark" || keyword == "rss-within") {
      c.Steps.push_back(Step{keyword, rest, number});
    } else {
      std::cerr << path << ":" << number << ": unknown keyword " << keyword << "\n";
      std::exit(2);
    }
  }
  return cases;
}

// Key names to the bytes an xterm sends.
std::string KeyBytes(const std::string& text) {
  static const std::map<std::string, std::string> kKeys = {
      {"Enter", "\r"},       {"Esc", "\x1b"},       {"BS", "\x7f"},        {"Up", "\x1b[A"},
      {"Down", "\x1b[B"},    {"Right", "\x1b[C"},   {"Left", "\x1b[D"},    {"Home", "\x1b[H"},
      {"End", "\x1b[F"},     {"Ins", "\x1b[2~"},    {"Del", "\x1b[3~"},    {"PgUp", "\x1b[5~"},
      {"PgDn", "\x1b[6~"},   {"C-c", "\x03"},       {"C-y", "\x19"}};
  std::string bytes;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '<') {
      size_t close = text.find('>', i);
      if (close != std::string::npos) {
        auto key = kKeys.find(text.substr(i + 1, close - i - 1));
        if (key != kKeys.end()) {
          bytes += key->second;
          i = close;
          continue;
        }
      }
    }
    bytes.push_back(text[i]);
  }
  return bytes;
}

std::string Unescape(const std::string& text) { return Replace(Replace(text, "\\e", "\x1b"), "\\b", "\b"); }

// ${NAME:-DEFAULT}: the runner's environment variable, or the default.
std::string WithEnvironment(std::string text) {
  for (size_t at; (at = text.find("${")) != std::string::npos;) {
    const size_t sep = text.find(":-", at), close = text.find('}', at);
    if (sep == std::string::npos || close == std::string::npos || sep > close) break;
    const char* value = std::getenv(text.substr(at + 2, sep - at - 2).c_str());
    text.replace(at, close + 1 - at, value && *value ? value : text.substr(sep + 2, close - sep - 2));
  }
  return text;
}

// The resident memory of a process in KiB, from /proc; -1 when it cannot be read.
long ResidentKib(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(status, line);) {
    if (line.rfind("VmRSS:", 0) == 0) return std::atol(line.c_str() + 6);
  }
  return -1;
}

// The argument of count and wait-count: a number, a blank, the text.
std::pair<size_t, std::string> CountAndText(const std::string& argument) {
  const size_t blank = argument.find(' ');
  return {std::strtoul(argument.c_str(), nullptr, 10), blank == std::string::npos ? "" : argument.substr(blank + 1)};
}

size_t Occurrences(const std::string& text, const std::string& what, size_t from) {
  size_t n = 0;
  for (size_t at = text.find(what, from); at != std::string::npos; at = text.find(what, at + what.size())) ++n;
  return n;
}

std::string Visible(const std::string& text) {
  std::string shown;
  for (unsigned char c : text) {
    if (c == 27) shown += "\\e";
    else if (c == '\n') shown += "\\n\n";
    else if (c < 32) { char code[8]; std::snprintf(code, sizeof code, "<%02X>", c); shown += code; }
    else shown.push_back(static_cast<char>(c));
  }
  return shown;
}

class Session {
 public:
  pid_t Pid = -1;
  int Master = -1, Slave = -1;
  int OutputPipe = -1;  // the read end of the program's standard output, when it is a pipe
  int InputPipe = -1;   // the write end of a stalled standard input, held open unwritten
  std::string Output;
  bool Reading = true;  // whether the program's output is read
  size_t RegionStart = 0, RegionEnd = 0, SearchFrom = 0;
  struct termios Original {};

  bool Start(const std::vector<std::string>& argv, const std::vector<std::string>& env, const fs::path& cwd,
             bool outputToPipe, const std::optional<std::string>& stalledInput) {
    int pipeEnds[2] = {-1, -1};
    if (outputToPipe && pipe(pipeEnds) != 0) return false;
    int inputEnds[2] = {-1, -1};
    if (stalledInput) {
      if (pipe(inputEnds) != 0) return false;
      const std::string text = stalledInput->empty() ? "" : *stalledInput + "\n";
      if (write(inputEnds[1], text.data(), text.size()) != static_cast<ssize_t>(text.size())) return false;
    }
    Master = posix_openpt(O_RDWR | O_NOCTTY);
    if (Master < 0 || grantpt(Master) || unlockpt(Master)) return false;
    const char* name = ptsname(Master);
    Slave = open(name, O_RDWR | O_NOCTTY);
    struct winsize size {24, 80, 0, 0};
    ioctl(Slave, TIOCSWINSZ, &size);
    tcgetattr(Slave, &Original);
    Pid = fork();
    if (Pid == 0) {
      setsid();
      int tty = open(name, O_RDWR);
      ioctl(tty, TIOCSCTTY, 0);
      dup2(tty, 0);
      dup2(tty, 1);
      dup2(tty, 2);
      if (tty > 2) close(tty);
      if (outputToPipe) {
        dup2(pipeEnds[1], 1);
        close(pipeEnds[0]);
        close(pipeEnds[1]);
      }
      if (stalledInput) {
        dup2(inputEnds[0], 0);
        close(inputEnds[0]);
        close(inputEnds[1]);
      }
      close(Master);
      close(Slave);
      if (chdir(cwd.c_str()) != 0) _exit(126);
      test_support::ExecProgram(argv, env);
    }
    if (outputToPipe) {
      close(pipeEnds[1]);
      OutputPipe = pipeEnds[0];
    }
    if (stalledInput) {
      close(inputEnds[0]);
      InputPipe = inputEnds[1];
    }
    return Pid > 0;
  }

  // Reads what the program wrote, for at most timeoutMs.
  void Pump(int timeoutMs) {
    if (!Reading || Master < 0) {
      if (timeoutMs > 0) poll(nullptr, 0, timeoutMs);
      return;
    }
    struct pollfd p[2] = {{Master, POLLIN, 0}, {OutputPipe, POLLIN, 0}};
    if (poll(p, OutputPipe >= 0 ? 2 : 1, timeoutMs) <= 0) return;
    for (const struct pollfd& ready : p) {
      if (ready.fd < 0 || !(ready.revents & (POLLIN | POLLHUP))) continue;
      char buffer[4096];
      ssize_t n = read(ready.fd, buffer, sizeof buffer);
      if (n > 0) Output.append(buffer, static_cast<size_t>(n));
      if (n == 0 && ready.fd == OutputPipe) {  // the program has ended; its pipe is done
        close(OutputPipe);
        OutputPipe = -1;
      }
    }
  }

  void Send(const std::string& bytes) {
    Pump(0);
    RegionStart = RegionEnd = SearchFrom = Output.size();
    if (write(Master, bytes.data(), bytes.size()) < 0) {}
  }

  bool Wait(const std::string& text) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    for (;;) {
      size_t found = Output.find(text, SearchFrom);
      if (found != std::string::npos) {
        RegionEnd = SearchFrom = found + text.size();
        return true;
      }
      if (std::chrono::steady_clock::now() > deadline) return false;
      Pump(50);
    }
  }

  // Seen counts the occurrences found, when it returns false as well.
  bool WaitCount(const std::string& text, size_t want, size_t& seen) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    seen = 0;
    for (size_t from = SearchFrom;;) {
      const size_t before = seen;
      for (size_t at; seen < want && (at = Output.find(text, from)) != std::string::npos; ++seen) from = at + text.size();
      if (seen == want) {
        RegionEnd = SearchFrom = from;
        return true;
      }
      if (seen > before) deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
      if (std::chrono::steady_clock::now() > deadline) return false;
      Pump(50);
    }
  }

  std::string Region() const { return Output.substr(RegionStart, RegionEnd - RegionStart); }

  // The exit status, or -1 after 10 s.
  int WaitExit(bool& bySignal, int& signal) {
    for (int i = 0; i < 200; ++i) {
      Pump(0);
      int status;
      if (waitpid(Pid, &status, WNOHANG) == Pid) {
        Pid = -1;
        bySignal = WIFSIGNALED(status);
        signal = bySignal ? WTERMSIG(status) : 0;
        return WIFEXITED(status) ? WEXITSTATUS(status) : 0;
      }
      Pump(50);
    }
    return -1;
  }

  ~Session() {
    if (Pid > 0) {
      kill(Pid, SIGKILL);
      waitpid(Pid, nullptr, 0);
    }
    if (Master >= 0) close(Master);
    if (Slave >= 0) close(Slave);
    if (OutputPipe >= 0) close(OutputPipe);
    if (InputPipe >= 0) close(InputPipe);
  }
};

bool RunCase(const Case& c, const std::string& program, const std::string& simTool) {
  fs::path work = fs::temp_directory_path() / ("drvbench-pty-" + std::to_string(getpid()));
  fs::remove_all(work);
  fs::create_directories(work);
  auto subst = [&](const std::string& t) { return Replace(t, "${WORK}", work.string()); };
  std::vector<std::string> env = {"PATH=/usr/local/bin:/usr/bin:/bin", "HOME=" + work.string(),
                                  "XDG_DATA_HOME=" + work.string() + "/data", "TERM=xterm", "LANG=C"};
  // A case's own variables replace the runner's defaults of the same name.
  for (const std::string& e : c.Env) {
    std::string value = subst(e);
    std::string name = value.substr(0, value.find('=') + 1);
    std::erase_if(env, [&](const std::string& d) { return d.rfind(name, 0) == 0; });
    env.push_back(value);
  }
  bool ok = true;
  for (const auto& [dir, options] : c.Sims) {
    std::string command = simTool + " create " + (work / dir).string() + " " + subst(options) + " >/dev/null";
    if (std::system(command.c_str()) != 0) {
      std::cerr << "  drvbench-sim create failed\n";
      ok = false;
    }
  }
  for (const auto& [file, text] : c.Appends) {
    std::ofstream(work / file, std::ios::app) << subst(text) << "\n";
  }
  Session session;
  long markedKib = -1;
  std::vector<std::string> argv = {program};
  for (const std::string& a : c.Args) argv.push_back(subst(a));
  if (ok && !session.Start(argv, env, work, c.OutputToPipe, c.StalledInput)) {
    std::cerr << "  cannot start the program on a pseudo-terminal\n";
    ok = false;
  }
  for (const Step& step : c.Steps) {
    if (!ok) break;
    std::string text = Unescape(WithEnvironment(subst(step.Argument)));
    if (step.Keyword == "send") {
      session.Send(KeyBytes(text));
    } else if (step.Keyword == "wait") {
      if (!session.Wait(text)) {
        std::cerr << "  line " << step.Line << ": never saw \"" << Visible(text) << "\"; after the last send:\n"
                  << Visible(session.Output.substr(session.RegionStart)) << "\n";
        ok = false;
      }
    } else if (step.Keyword == "absent") {
      if (session.Region().find(text) != std::string::npos) {
        std::cerr << "  line " << step.Line << ": \"" << Visible(text) << "\" should not be in:\n"
                  << Visible(session.Region()) << "\n";
        ok = false;
      }
    } else if (step.Keyword == "signal") {
      kill(session.Pid, SignalNumber(text));
    } else if (step.Keyword == "pause") {
      const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(std::atoi(text.c_str()));
      while (std::chrono::steady_clock::now() < until) session.Pump(10);
    } else if (step.Keyword == "count") {
      session.Pump(0);
      const auto [want, what] = CountAndText(text);
      const size_t seen = Occurrences(session.Output, what, session.RegionStart);
      if (what.empty() || seen < want) {
        std::cerr << "  line " << step.Line << ": \"" << Visible(what) << "\" seen " << seen << " times, expected "
                  << want << " or more\n";
        ok = false;
      }
    } else if (step.Keyword == "wait-count") {
      const auto [want, what] = CountAndText(text);
      size_t seen = 0;
      if (what.empty() || want == 0 || !session.WaitCount(what, want, seen)) {
        std::cerr << "  line " << step.Line << ": \"" << Visible(what) << "\" seen " << seen << " times, waited for "
                  << want << "; 10 s went by without one more\n";
        ok = false;
      }
    } else if (step.Keyword == "rss-mark" || step.Keyword == "rss-within") {
      const long kib = ResidentKib(session.Pid);
      if (kib < 0) {
        std::cerr << "  line " << step.Line << ": the program's memory cannot be read\n";
        ok = false;
      } else if (step.Keyword == "rss-mark") {
        markedKib = kib;
      } else if (markedKib < 0 || std::labs(kib - markedKib) > std::atol(text.c_str())) {
        std::cerr << "  line " << step.Line << ": resident memory " << kib << " KiB, noted " << markedKib
                  << " KiB, more than " << text << " KiB apart\n";
        ok = false;
      }
    } else if (step.Keyword == "unread") {
      session.Reading = false;
    } else if (step.Keyword == "hangup") {
      close(session.Master);
      session.Master = -1;
    } else if (step.Keyword == "exit") {
      bool bySignal = false;
      int signal = 0;
      int code = session.WaitExit(bySignal, signal);
      const auto words = SplitBlanks(text);
      bool expected = !words.empty() && words[0] == "signal"
                          ? bySignal && (words.size() < 2 || signal == SignalNumber(words[1]))
                          : (!bySignal && code == std::atoi(text.c_str()));
      if (code < 0 || !expected) {
        std::cerr << "  line " << step.Line << ": the program did not end as expected ("
                  << (code < 0 ? "still running after 10 s" : "code " + std::to_string(code))
                  << (bySignal ? ", by signal " + std::to_string(signal) : "") << ")\n";
        ok = false;
      }
    } else if (step.Keyword == "raw" || step.Keyword == "cooked") {
      // The slave side stays open here, so its settings can be read whatever the
      // program did with its own descriptors.
      struct termios now {};
      if (tcgetattr(session.Slave, &now) != 0) {
        std::cerr << "  line " << step.Line << ": the terminal's settings cannot be read\n";
        ok = false;
      } else if (step.Keyword == "raw" && (now.c_lflag & (ICANON | ECHO))) {
        std::cerr << "  line " << step.Line << ": the terminal is not in raw mode\n";
        ok = false;
      } else if (step.Keyword == "cooked") {
        const std::string diff = TermiosDifference(session.Original, now);
        if (!diff.empty()) {
          std::cerr << "  line " << step.Line << ": the terminal was not put back:" << diff << "\n";
          ok = false;
        }
      }
    }
  }
  fs::remove_all(work);
  return ok;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::cerr << "usage: pty_runner DRVBENCH DRVBENCH-SIM FILE.keys\n";
    return 2;
  }
  std::vector<Case> cases = ParseFile(argv[3]);
  int failed = 0;
  for (const Case& c : cases) {
    bool ok = RunCase(c, argv[1], argv[2]);
    std::cerr << (ok ? "ok     " : "FAILED ") << argv[3] << ":" << c.Line << " " << c.Name << "\n";
    if (!ok) ++failed;
  }
  std::cerr << cases.size() - failed << " passed, " << failed << " failed\n";
  return failed == 0 && !cases.empty() ? 0 : 1;
}
