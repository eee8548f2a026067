// Runs the scenarios of one .scn file: the real drvbench binary in a fresh work
// directory, scripted standard input, and the exact expected output.
//
// File format (one file holds a table of related cases):
//
//   # a comment
//   === name of the case
//   args /T:1 /B:RUN.BAT          arguments, split at blanks
//   env NAME=VALUE                 one variable (repeatable); ${WORK} is the work directory
//   sim DIR [drvbench-sim create options]   a simulated drive made in ${WORK}/DIR
//   file PATH                      a file in the work directory with the lines below
//   append PATH                    lines appended to a file (a drive's drive.ini, say)
//   rawfile PATH                   a file of exactly the bytes given: its block lines are
//                                  joined without line ends, with \r \n \xHH and \\ decoded
//   stdin                          the program's standard input
//   rawstdin                       the program's standard input written as a rawfile block
//   stdin-from PATH                the program's standard input is that file instead
//                                  (/dev/zero, say); a relative PATH is in the work directory
//   stdout                         the exact standard output expected
//   stderr                         the exact standard error expected (else it must be empty)
//   rawstdout                      the standard output written as a rawfile block
//   expect-file PATH               the exact contents expected in a file afterwards
//   expect-rawfile PATH            the same, written as a rawfile block
//   expect-trace PATH              a DRVBENCH_TRACE file, compared without the " MS n"
//                                  times of its lines, which depend on the machine's load
//   expect-log PATH                a DRVBENCH_LOG file, compared with its times and rates
//                                  (time, duration_ms, mb_per_s, seconds, ready_seconds)
//                                  shown as *, since they depend on the machine's load
//   also-without-log               the case runs a second time without DRVBENCH_LOG (its
//                                  expect-log blocks left out), with the same expectations
//   exit N                         the exit code expected (default 0)
//   cpu-below MS                   the program used less than MS milliseconds of CPU
//   seconds-between A B            the program ran at least A and at most B seconds; the
//                                  time it stood ready to run while the machine's processors
//                                  served others does not count towards B (a loaded machine
//                                  lengthens a run, the program's own waits do not change)
//   binary PATH                    runs a copy of the program made at ${WORK}/PATH, so that
//                                  nothing of the build tree lies beside it
//   mask REGEX                     every match of REGEX (ECMAScript syntax, the rest of the
//                                  line) counts as equal to every other: it is replaced by
//                                  "<masked>" in the expected and in the actual standard
//                                  output, standard error and files, so a figure that
//                                  depends on the machine's load, such as the seconds a real
//                                  target took, can stand in the expected text as it was
//                                  once seen (repeatable)
//   never TEXT                     TEXT (the rest of the line, blanks included) must not
//                                  appear in standard output, standard error or any file
//                                  under the work directory afterwards (the expected files,
//                                  the trace, the drives, what a child program wrote); the
//                                  case's own files must not hold it either (repeatable)
//   rows                           the case is a table: it is run once for each of the
//                                  lines below, whose fields (separated by "|", blanks
//                                  around them dropped) replace ${1}, ${2} ... everywhere
//                                  in the case, its name too
//
// Every case runs with DRVBENCH_LOG set to a file beside its work directory (unless
// it sets the variable itself; empty, no log is kept), so every scenario shows that
// the console's output is the same with the results log as without it; each line of
// the log is then checked by tests/support/check_results_log.py, and the log is
// searched for the texts of "never".
//
// Block lines start with "|": "| text" is the line "text", "|" alone an empty line.
// A block whose last line is "\ no newline" does not end in a line end.
// ${WORK} is replaced everywhere. The program runs in its own session, so it has no
// controlling terminal: no key is ever waiting, as with the program run from a script.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "../support/exec_child.h"

namespace fs = std::filesystem;

namespace {

struct Block {
  std::string Keyword, Argument, Text;
};

struct Case {
  std::string Name;
  int Line = 0;
  std::vector<std::string> Args;
  std::vector<std::string> Env;
  std::vector<Block> Blocks;  // sim, file, append, stdin, stdout, stderr, expect-file in order
  int ExitCode = 0;
  std::string Binary;
  long CpuBelowMs = -1;
  double MinSeconds = -1, MaxSeconds = -1;
  std::vector<std::string> Never;
  std::vector<std::regex> Masks;
  bool AlsoWithoutLog = false;
  std::string StdinFrom;
};

std::string Replace(std::string text, const std::string& from, const std::string& to) {
  for (size_t pos = 0; (pos = text.find(from, pos)) != std::string::npos; pos += to.size()) {
    text.replace(pos, from.size(), to);
  }
  return text;
}

// The bytes of a rawfile block: line ends dropped, escapes decoded.
std::string DecodeRaw(const std::string& text) {
  std::string bytes;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\n') continue;
    if (text[i] != '\\' || i + 1 >= text.size()) {
      bytes.push_back(text[i]);
      continue;
    }
    char next = text[++i];
    if (next == 'r') bytes.push_back('\r');
    else if (next == 'n') bytes.push_back('\n');
    else if (next == 'x' && i + 2 < text.size()) {
      bytes.push_back(static_cast<char>(std::stoi(text.substr(i + 1, 2), nullptr, 16)));
      i += 2;
    } else bytes.push_back(next);
  }
  return bytes;
}

std::vector<std::string> SplitBlanks(const std::string& text) {
  std::vector<std::string> words;
  std::istringstream in(text);
  for (std::string word; in >> word;) words.push_back(word);
  return words;
}

std::vector<std::string> RowFields(const std::string& row) {
  std::vector<std::string> fields;
  std::istringstream in(row);
  for (std::string field; std::getline(in, field, '|');) {
    size_t first = field.find_first_not_of(' ');
    size_t last = field.find_last_not_of(' ');
    fields.push_back(first == std::string::npos ? "" : field.substr(first, last - first + 1));
  }
  return fields;
}

// A case with rows becomes one case per row, each with the row's fields put in.
std::vector<Case> ExpandRows(const std::string& path, const std::vector<Case>& cases) {
  std::vector<Case> expanded;
  for (const Case& c : cases) {
    auto rows = std::find_if(c.Blocks.begin(), c.Blocks.end(), [](const Block& b) { return b.Keyword == "rows"; });
    if (rows == c.Blocks.end()) {
      expanded.push_back(c);
      continue;
    }
    if (rows->Text.empty()) {
      std::cerr << path << ":" << c.Line << ": rows without a row\n";
      std::exit(2);
    }
    Case table = c;
    table.Blocks.erase(table.Blocks.begin() + (rows - c.Blocks.begin()));
    std::istringstream lines(rows->Text);
    for (std::string row; std::getline(lines, row);) {
      const std::vector<std::string> fields = RowFields(row);
      bool unfilled = false;
      auto put = [&](std::string text) {
        for (size_t i = fields.size(); i > 0; --i) text = Replace(text, "${" + std::to_string(i) + "}", fields[i - 1]);
        for (size_t at = text.find("${"); at != std::string::npos; at = text.find("${", at + 2)) {
          if (at + 2 < text.size() && std::isdigit(static_cast<unsigned char>(text[at + 2]))) unfilled = true;
        }
        return text;
      };
      Case one = table;
      one.Name = put(one.Name);
      for (std::string& a : one.Args) a = put(a);
      for (std::string& e : one.Env) e = put(e);
      for (Block& b : one.Blocks) {
        b.Argument = put(b.Argument);
        b.Text = put(b.Text);
      }
      if (unfilled) {
        std::cerr << path << ":" << c.Line << ": the row \"" << row << "\" has fewer fields than the case uses\n";
        std::exit(2);
      }
      expanded.push_back(one);
    }
  }
  return expanded;
}

// A case marked also-without-log is followed by its copy without the results log.
std::vector<Case> WithCopiesWithoutLog(const std::vector<Case>& cases) {
  std::vector<Case> all;
  for (const Case& c : cases) {
    all.push_back(c);
    if (!c.AlsoWithoutLog) continue;
    Case copy = c;
    copy.Name += " (without the log)";
    copy.Env.push_back("DRVBENCH_LOG=");
    std::erase_if(copy.Blocks, [](const Block& b) { return b.Keyword == "expect-log"; });
    all.push_back(copy);
  }
  return all;
}

std::vector<Case> ParseFile(const std::string& path) {
  std::ifstream in(path);
  if (!in) {
    std::cerr << "cannot read " << path << "\n";
    std::exit(2);
  }
  std::vector<Case> cases;
  Block* block = nullptr;
  std::string line;
  int number = 0;
  while (std::getline(in, line)) {
    ++number;
    if (!line.empty() && line[0] == '|') {
      if (block == nullptr) {
        std::cerr << path << ":" << number << ": block line outside a block\n";
        std::exit(2);
      }
      if (line.size() > 1 && line[1] != ' ') {
        std::cerr << path << ":" << number << ": block lines start with \"| \"\n";
        std::exit(2);
      }
      block->Text += (line.size() > 2 ? line.substr(2) : "") + "\n";
      continue;
    }
    if (line == "\\ no newline" && block != nullptr && !block->Text.empty()) {
      block->Text.pop_back();
      continue;
    }
    block = nullptr;
    if (line.empty() || line[0] == '#') continue;
    if (line.rfind("=== ", 0) == 0) {
      cases.push_back(Case{line.substr(4), number, {}, {}, {}, 0, "", -1, -1, -1, {}, {}, false, ""});
      continue;
    }
    if (cases.empty()) {
      std::cerr << path << ":" << number << ": a case starts with \"=== name\"\n";
      std::exit(2);
    }
    Case& current = cases.back();
    size_t space = line.find(' ');
    std::string keyword = line.substr(0, space);
    std::string rest = space == std::string::npos ? "" : line.substr(space + 1);
    if (keyword == "args") {
      current.Args = SplitBlanks(rest);
    } else if (keyword == "env") {
      current.Env.push_back(rest);
    } else if (keyword == "cpu-below") {
      current.CpuBelowMs = std::atol(rest.c_str());
    } else if (keyword == "seconds-between") {
      std::istringstream(rest) >> current.MinSeconds >> current.MaxSeconds;
    } else if (keyword == "binary") {
      current.Binary = rest;
    } else if (keyword == "never") {
      if (rest.empty()) {
        std::cerr << path << ":" << number << ": never needs a text\n";
        std::exit(2);
      }
      current.Never.push_back(rest);
    } else if (keyword == "mask") {
      try {
        current.Masks.emplace_back(rest);
      } catch (const std::regex_error& e) {
        std::cerr << path << ":" << number << ": mask is not a regular expression: " << e.what() << "\n";
        std::exit(2);
      }
    } else if (keyword == "also-without-log") {
      current.AlsoWithoutLog = true;
    } else if (keyword == "exit") {
      current.ExitCode = std::atoi(rest.c_str());
    } else if (keyword == "stdin-from") {
      current.StdinFrom = rest;
    } else if (keyword == "sim" || keyword == "file" || keyword == "rawfile" || keyword == "append" || keyword == "stdin" ||
               keyword == "rawstdin" || keyword == "stdout" || keyword == "rawstdout" || keyword == "stderr" || keyword == "expect-file" || keyword == "expect-rawfile" ||
               keyword == "expect-trace" || keyword == "expect-log" || keyword == "rows") {
      current.Blocks.push_back(Block{keyword, rest, ""});
      block = &current.Blocks.back();
    } else {
      std::cerr << path << ":" << number << ": unknown keyword " << keyword << "\n";
      std::exit(2);
    }
  }
  return WithCopiesWithoutLog(ExpandRows(path, cases));
}

struct Result {
  std::string Out, Err;
  int ExitCode = -1;
  bool TimedOut = false;
  long CpuMs = 0;
  double Seconds = 0;
  double QueuedSeconds = 0;  // of those, the time it waited for a processor
};

// The time a process has waited on a run queue for a processor, from its schedstat;
// 0 where the kernel does not tell.
double QueuedSeconds(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/schedstat");
  unsigned long long runNs = 0, queuedNs = 0;
  return stat >> runNs >> queuedNs ? static_cast<double>(queuedNs) / 1e9 : 0;
}

// Runs argv with the given environment and input (or the file inputPath as its
// standard input), in its own session.
Result Run(const std::vector<std::string>& argv, const std::vector<std::string>& env, const std::string& input,
           const fs::path& cwd, int timeoutSeconds, const std::string& inputPath = "") {
  int inPipe[2], outPipe[2], errPipe[2];
  if (pipe(inPipe) || pipe(outPipe) || pipe(errPipe)) std::abort();
  pid_t pid = fork();
  if (pid == 0) {
    setsid();
    dup2(inPipe[0], 0);
    if (!inputPath.empty()) {
      int fd = open(fs::absolute(cwd / inputPath).c_str(), O_RDONLY);
      if (fd < 0) _exit(125);
      dup2(fd, 0);
      close(fd);
    }
    dup2(outPipe[1], 1);
    dup2(errPipe[1], 2);
    for (int fd : {inPipe[0], inPipe[1], outPipe[0], outPipe[1], errPipe[0], errPipe[1]}) close(fd);
    if (chdir(cwd.c_str()) != 0) _exit(126);
    test_support::ExecProgram(argv, env);
  }
  close(inPipe[0]);
  close(outPipe[1]);
  close(errPipe[1]);
  signal(SIGPIPE, SIG_IGN);
  fcntl(inPipe[1], F_SETFL, O_NONBLOCK);
  Result result;
  size_t written = 0;
  if (input.empty()) {
    close(inPipe[1]);
    inPipe[1] = -1;
  }
  auto started = std::chrono::steady_clock::now();
  auto deadline = started + std::chrono::seconds(timeoutSeconds);
  bool outOpen = true, errOpen = true;
  while (outOpen || errOpen) {
    std::vector<pollfd> fds;
    if (outOpen) fds.push_back({outPipe[0], POLLIN, 0});
    if (errOpen) fds.push_back({errPipe[0], POLLIN, 0});
    if (inPipe[1] >= 0) fds.push_back({inPipe[1], POLLOUT, 0});
    int left = static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                    deadline - std::chrono::steady_clock::now()).count());
    if (left <= 0) {
      result.TimedOut = true;
      kill(pid, SIGKILL);
      break;
    }
    poll(fds.data(), fds.size(), left);
    for (const pollfd& p : fds) {
      if (p.revents == 0) continue;
      if (p.fd == inPipe[1]) {
        ssize_t n = write(inPipe[1], input.data() + written, input.size() - written);
        if (n > 0) written += static_cast<size_t>(n);
        if (n < 0 || written == input.size()) {
          close(inPipe[1]);
          inPipe[1] = -1;
        }
        continue;
      }
      char buffer[65536];
      ssize_t n = read(p.fd, buffer, sizeof buffer);
      bool isOut = p.fd == outPipe[0];
      if (n <= 0) {
        (isOut ? outOpen : errOpen) = false;
      } else {
        (isOut ? result.Out : result.Err).append(buffer, static_cast<size_t>(n));
      }
    }
  }
  if (inPipe[1] >= 0) close(inPipe[1]);
  close(outPipe[0]);
  close(errPipe[0]);
  int status = 0;
  struct rusage usage {};
  // Ended but not yet reaped, the process still has its scheduling figures.
  siginfo_t ended {};
  while (waitid(P_PID, static_cast<id_t>(pid), &ended, WEXITED | WNOWAIT) < 0 && errno == EINTR) {
  }
  result.Seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  result.QueuedSeconds = std::min(QueuedSeconds(pid), result.Seconds);
  wait4(pid, &status, 0, &usage);
  result.CpuMs = (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1000 +
                 (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1000;
  if (WIFEXITED(status)) result.ExitCode = WEXITSTATUS(status);
  return result;
}

std::string Visible(const std::string& line) {
  std::string shown;
  for (unsigned char c : line) {
    if (c < 32 || c == 127) {
      char code[8];
      std::snprintf(code, sizeof code, "<%02X>", c);
      shown += code;
    } else {
      shown.push_back(static_cast<char>(c));
    }
  }
  return shown;
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::string line;
  for (char c : text) {
    if (c == '\n') {
      lines.push_back(line);
      line.clear();
    } else {
      line.push_back(c);
    }
  }
  if (!line.empty()) lines.push_back(line + "\\ (no newline)");
  return lines;
}

// Prints where two texts part, with a few lines of context. With SCENARIO_ACTUAL
// set to a file name, the whole actual text is appended there as well, for the
// developer who has changed an output on purpose and must read the new one.
void ShowDifference(const std::string& what, const std::string& expected, const std::string& actual) {
  if (const char* keep = std::getenv("SCENARIO_ACTUAL")) {
    std::ofstream(keep, std::ios::app) << "=== " << what << "\n" << actual;
  }
  std::vector<std::string> e = Lines(expected), a = Lines(actual);
  size_t first = 0;
  while (first < e.size() && first < a.size() && e[first] == a[first]) ++first;
  std::cerr << "  " << what << " differs at line " << first + 1 << ":\n";
  size_t from = first >= 3 ? first - 3 : 0;
  for (size_t i = from; i < first; ++i) std::cerr << "      | " << Visible(e[i]) << "\n";
  for (size_t i = first; i < std::min(e.size(), first + 6); ++i) std::cerr << "    - | " << Visible(e[i]) << "\n";
  for (size_t i = first; i < std::min(a.size(), first + 6); ++i) std::cerr << "    + | " << Visible(a[i]) << "\n";
}

// A trace without the " MS n" at the end of its request lines.
std::string WithoutTimes(const std::string& trace) {
  std::string out;
  std::istringstream in(trace);
  for (std::string line; std::getline(in, line);) {
    size_t ms = line.rfind(" MS ");
    if (ms != std::string::npos && line.find_first_not_of("0123456789", ms + 4) == std::string::npos) line.erase(ms);
    out += line + "\n";
  }
  return out;
}

// The text with every match of the case's masks replaced by one placeholder.
std::string Masked(std::string text, const std::vector<std::regex>& masks) {
  for (const std::regex& mask : masks) text = std::regex_replace(text, mask, "<masked>");
  return text;
}

// A results log with the values that depend on the machine's speed shown as *.
std::string WithoutMeasuredTimes(std::string log) {
  for (const char* key : {"time", "duration_ms", "mb_per_s", "seconds", "ready_seconds"}) {
    const std::string name = "\"" + std::string(key) + "\":";
    for (size_t at = log.find(name); at != std::string::npos; at = log.find(name, at + 1)) {
      const size_t value = at + name.size();
      size_t end = value;
      if (end < log.size() && log[end] == '"') {
        end = log.find('"', end + 1);
        end = end == std::string::npos ? log.size() : end + 1;
      } else {
        while (end < log.size() && std::strchr("0123456789.-", log[end]) != nullptr && log[end] != '\0') ++end;
      }
      log.replace(value, end - value, "*");
    }
  }
  return log;
}

std::string ReadWhole(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Whether text occurs in the file. Only the parts of a sparse file that hold data are
// read (a hole reads as zero bytes), in pieces that overlap by the text's length.
bool FileHolds(const fs::path& path, const std::string& text) {
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  std::vector<char> piece(1 << 20);
  bool found = false;
  off_t position = 0;
  for (;;) {
    off_t data = lseek(fd, position, SEEK_DATA);
    if (data < 0) break;
    off_t hole = lseek(fd, data, SEEK_HOLE);
    if (hole < 0) break;
    std::string carried;
    for (off_t at = data; at < hole && !found;) {
      ssize_t got = pread(fd, piece.data(), std::min<off_t>(static_cast<off_t>(piece.size()), hole - at), at);
      if (got <= 0) break;
      carried.append(piece.data(), static_cast<size_t>(got));
      found = carried.find(text) != std::string::npos;
      if (carried.size() >= text.size()) carried.erase(0, carried.size() - (text.size() - 1));
      at += got;
    }
    if (found) break;
    position = hole;
  }
  close(fd);
  return found;
}

// Where the texts a case must never show turn up: the outputs and every file of the
// work directory, links not followed.
bool ShowsNothingOf(const std::vector<std::string>& texts, const Result& result, const fs::path& work,
                    const fs::path& log) {
  bool ok = true;
  for (const std::string& text : texts) {
    if (result.Out.find(text) != std::string::npos) {
      std::cerr << "  \"" << text << "\" appears in standard output\n";
      ok = false;
    }
    if (result.Err.find(text) != std::string::npos) {
      std::cerr << "  \"" << text << "\" appears in standard error\n";
      ok = false;
    }
    if (!log.empty() && FileHolds(log, text)) {
      std::cerr << "  \"" << text << "\" appears in the results log\n";
      ok = false;
    }
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(work, ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec)) {
      if (it->is_regular_file(ec) && !it->is_symlink(ec) && FileHolds(it->path(), text)) {
        std::cerr << "  \"" << text << "\" appears in " << fs::relative(it->path(), work).string() << "\n";
        ok = false;
      }
    }
  }
  return ok;
}

// The results log a run was given: a regular file, or none.
fs::path LogOfRun(const std::vector<std::string>& env) {
  const std::string name = "DRVBENCH_LOG=";
  for (const std::string& e : env) {
    if (e.rfind(name, 0) != 0 || e.size() == name.size()) continue;
    std::error_code ec;
    const fs::path log = e.substr(name.size());
    return fs::is_regular_file(log, ec) ? log : fs::path();
  }
  return {};
}

// Every line of the log checked by the log's own checker, which runs in the
// runner's environment (the interpreter may need its own variables).
bool LogIsValid(const fs::path& log, const fs::path& work) {
  if (log.empty()) return true;
  std::vector<std::string> env;
  for (char** e = environ; *e != nullptr; ++e) env.emplace_back(*e);
  Result checked = Run({RESULTS_LOG_PYTHON, RESULTS_LOG_CHECK, log.string()}, env, "", work, 60);
  if (checked.ExitCode == 0) return true;
  std::cerr << "  the results log is not valid:\n" << checked.Out << checked.Err;
  return false;
}

bool RunCase(const Case& c, const std::string& program, const std::string& simTool) {
  fs::path work = fs::temp_directory_path() / ("drvbench-scn-" + std::to_string(getpid()));
  fs::remove_all(work);
  fs::create_directories(work);
  const std::string workText = work.string();
  auto subst = [&](const std::string& text) { return Replace(text, "${WORK}", workText); };

  // The results log lies beside the work directory, where no listing of it sees it.
  const fs::path defaultLog = workText + ".results.log";
  fs::remove(defaultLog);
  std::vector<std::string> env = {"PATH=/usr/local/bin:/usr/bin:/bin", "HOME=" + workText,
                                  "XDG_DATA_HOME=" + workText + "/data", "TERM=dumb", "LANG=C",
                                  "DRVBENCH_LOG=" + defaultLog.string()};
  // A case's own variables replace the runner's defaults of the same name.
  for (const std::string& e : c.Env) {
    std::string value = subst(e);
    std::string name = value.substr(0, value.find('=') + 1);
    std::erase_if(env, [&](const std::string& d) { return d.rfind(name, 0) == 0; });
    env.push_back(value);
  }

  bool ok = true;
  std::string input, expectedOut, expectedErr;
  enum class Comparison { Exact, Trace, Log };
  struct ExpectedFile {
    std::string Path, Text;
    Comparison Compare;
  };
  std::vector<ExpectedFile> expectedFiles;
  for (const Block& b : c.Blocks) {
    std::string text = subst(b.Text);
    if (b.Keyword == "sim") {
      std::vector<std::string> words = SplitBlanks(subst(b.Argument));
      if (words.empty()) {
        std::cerr << "  sim needs a directory\n";
        ok = false;
        continue;
      }
      std::vector<std::string> argv = {simTool, "create", (work / words[0]).string()};
      argv.insert(argv.end(), words.begin() + 1, words.end());
      Result made = Run(argv, env, "", work, 60);
      if (made.ExitCode != 0) {
        std::cerr << "  drvbench-sim create failed: " << made.Err << made.Out << "\n";
        ok = false;
      }
    } else if (b.Keyword == "file" || b.Keyword == "append" || b.Keyword == "rawfile") {
      fs::path path = work / subst(b.Argument);
      fs::create_directories(path.parent_path());
      std::ofstream out(path, b.Keyword == "append" ? std::ios::app | std::ios::binary : std::ios::binary);
      out << (b.Keyword == "rawfile" ? DecodeRaw(text) : text);
    } else if (b.Keyword == "stdin" || b.Keyword == "rawstdin") {
      input = b.Keyword == "rawstdin" ? DecodeRaw(text) : text;
    } else if (b.Keyword == "stdout" || b.Keyword == "rawstdout") {
      expectedOut = b.Keyword == "rawstdout" ? DecodeRaw(text) : text;
    } else if (b.Keyword == "stderr") {
      expectedErr = text;
    } else if (b.Keyword == "expect-file" || b.Keyword == "expect-rawfile" || b.Keyword == "expect-trace" ||
               b.Keyword == "expect-log") {
      expectedFiles.push_back({subst(b.Argument), b.Keyword == "expect-rawfile" ? DecodeRaw(text) : text,
                               b.Keyword == "expect-trace" ? Comparison::Trace
                               : b.Keyword == "expect-log" ? Comparison::Log
                                                           : Comparison::Exact});
    }
  }
  if (ok) {
    std::string binary = program;
    if (!c.Binary.empty()) {
      binary = (work / c.Binary).string();
      fs::create_directories(fs::path(binary).parent_path());
      fs::copy_file(program, binary, fs::copy_options::overwrite_existing);
    }
    std::vector<std::string> argv = {binary};
    for (const std::string& a : c.Args) argv.push_back(subst(a));
    Result result = Run(argv, env, input, work, 60, subst(c.StdinFrom));
    if (result.TimedOut) {
      std::cerr << "  the program did not end within 60 seconds\n";
      ok = false;
    }
    if (Masked(result.Out, c.Masks) != Masked(expectedOut, c.Masks)) {
      ShowDifference("standard output", expectedOut, result.Out);
      ok = false;
    }
    if (Masked(result.Err, c.Masks) != Masked(expectedErr, c.Masks)) {
      ShowDifference("standard error", expectedErr, result.Err);
      ok = false;
    }
    if (!result.TimedOut && result.ExitCode != c.ExitCode) {
      std::cerr << "  exit code " << result.ExitCode << ", expected " << c.ExitCode << "\n";
      ok = false;
    }
    if (c.CpuBelowMs >= 0 && result.CpuMs >= c.CpuBelowMs) {
      std::cerr << "  used " << result.CpuMs << " ms of CPU, expected below " << c.CpuBelowMs << "\n";
      ok = false;
    }
    if (c.MinSeconds >= 0 &&
        (result.Seconds < c.MinSeconds || result.Seconds - result.QueuedSeconds > c.MaxSeconds)) {
      std::cerr << "  ran " << result.Seconds << " s (" << result.QueuedSeconds
                << " s of them waiting for a processor), expected " << c.MinSeconds << " to " << c.MaxSeconds << "\n";
      ok = false;
    }
    for (const auto& [path, text, compare] : expectedFiles) {
      std::string actual = ReadWhole(work / path);
      if (compare == Comparison::Trace) actual = WithoutTimes(actual);
      if (compare == Comparison::Log) actual = WithoutMeasuredTimes(actual);
      if (Masked(actual, c.Masks) != Masked(text, c.Masks)) {
        ShowDifference("file " + path, text, actual);
        ok = false;
      }
    }
    std::vector<std::string> never;
    for (const std::string& text : c.Never) never.push_back(subst(text));
    const fs::path log = LogOfRun(env);
    if (!ShowsNothingOf(never, result, work, log)) ok = false;
    if (!LogIsValid(log, work)) ok = false;
  }
  fs::remove_all(work);
  fs::remove(defaultLog);
  return ok;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::cerr << "usage: scenario_runner DRVBENCH DRVBENCH-SIM FILE.scn\n";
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
