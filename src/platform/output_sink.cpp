#include "platform/output_sink.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "platform/files.h"
#include "platform/process.h"

namespace platform {

namespace {

// How long a printer may take to read a command's report before it is taken to be
// slow rather than gone (its end is still checked when the report is closed), in
// looks on the real clock: the printer is a real process whatever clock the
// program runs on.
constexpr int kPrinterLookMs = 10;
constexpr int kPrinterLooks = 500;

// Starts `/bin/sh -c line` reading from a pipe; the pid, and the pipe's end to write.
pid_t StartPrinter(const std::string& line, Stream& input) {
  Descriptor readEnd, writeEnd;
  if (!Descriptor::Pipe(readEnd, writeEnd)) return -1;
  pid_t pid = fork();
  if (pid == 0) {
    // The printer command starts as any child program does: SIGPIPE, which the
    // console ignores for itself, is at its default action there.
    DefaultSignalsForChild();
    dup2(readEnd.Get(), STDIN_FILENO);
    execl("/bin/sh", "sh", "-c", line.c_str(), static_cast<char*>(nullptr));
    // The child is a copy of the console: one whose exec failed ends here at
    // once, with no unwinding and no exit handlers, which would put the terminal
    // back and flush the console's buffered output a second time.
    _exit(127);
  }
  readEnd.Close();
  if (pid > 0) input = Stream::Over(std::move(writeEnd), "w");
  if (!input) {
    if (pid > 0) waitpid(pid, nullptr, 0);
    return -1;
  }
  return pid;
}

}  // namespace

void OutputSink::OpenScreen() {
  Close();
  Kind_ = Kind::Screen;
}

void OutputSink::OpenNull() {
  Close();
  Kind_ = Kind::Null;
}

bool OutputSink::OpenFile(const std::string& path, std::string& error) {
  Close();
  // "e" here and for the printer: a program run through the shell must not hold
  // the report open; a printer would wait for the end of its text as long as a
  // program left running in the background kept its pipe.
  File_ = Stream::Open(path, "w");
  if (!File_) {
    error = std::strerror(errno);
    Kind_ = Kind::Screen;
    return false;
  }
  Kind_ = Kind::File;
  return true;
}

bool OutputSink::OpenPrinter(std::string& error) {
  Close();
  const char* command = std::getenv("DRVBENCH_PRINTER");
  std::string line = (command != nullptr && *command != '\0') ? command : "lp";
  // The shell answers 127 for a command it cannot find; check before handing text over.
  std::string probe = "command -v " + line.substr(0, line.find(' ')) + " >/dev/null 2>&1";
  if (std::system(probe.c_str()) != 0) {
    error = "printer command '" + line + "' not found";
    Kind_ = Kind::Screen;
    return false;
  }
  Printer_ = StartPrinter(line, File_);
  PrinterStatus_ = -1;
  WrittenSinceLook_ = false;
  if (Printer_ < 0) {
    error = std::strerror(errno);
    Kind_ = Kind::Screen;
    return false;
  }
  Kind_ = Kind::Printer;
  return true;
}

bool OutputSink::OpenTyped(const std::string& typed, std::string& error) {
  switch (DeviceOfName(typed)) {
    case Device::Con:
      OpenScreen();
      return true;
    case Device::Nul:
      OpenNull();
      return true;
    case Device::Printer:
      return OpenPrinter(error);
    case Device::None:
      break;
  }
  return OpenFile(ResolveTypedPath(typed), error);
}

bool OutputSink::Close() {
  bool ok = !Failed_;
  if (File_) {
    if (Kind_ == Kind::Printer) {
      ok = File_.Close() && ok;
      if (PrinterStatus_ < 0) {
        while (waitpid(Printer_, &PrinterStatus_, 0) < 0 && errno == EINTR) {
        }
      }
      ok = PrinterStatus_ == 0 && ok;
      Printer_ = -1;
    } else {
      ok = File_.Close() && ok;
    }
  } else if (Kind_ == Kind::Screen) {
    std::fflush(stdout);
  }
  Kind_ = Kind::Screen;
  Failed_ = false;
  return ok;
}

void OutputSink::Write(std::string_view text) {
  switch (Kind_) {
    case Kind::Null:
      return;
    case Kind::Screen:
      if (std::fwrite(text.data(), 1, text.size(), stdout) != text.size()) Failed_ = true;
      return;
    case Kind::File:
    case Kind::Printer:
      WrittenSinceLook_ = WrittenSinceLook_ || !text.empty();
      if (std::fwrite(text.data(), 1, text.size(), File_.Get()) != text.size()) Failed_ = true;
      return;
  }
}

bool OutputSink::PrinterTookReport() {
  if (Kind_ != Kind::Printer || !std::exchange(WrittenSinceLook_, false)) return true;
  Flush();
  for (int look = 0;; ++look) {
    int unread = 0;
    if (ioctl(fileno(File_.Get()), FIONREAD, &unread) != 0) unread = 0;
    if (PrinterStatus_ < 0 && waitpid(Printer_, &PrinterStatus_, WNOHANG) != Printer_) PrinterStatus_ = -1;
    if (PrinterStatus_ >= 0) return PrinterStatus_ == 0 && unread == 0 && !Failed_;
    if (unread == 0 && !Failed_) return true;
    if (look == kPrinterLooks) return true;
    poll(nullptr, 0, kPrinterLookMs);
  }
}

void OutputSink::Flush() {
  if (Kind_ == Kind::Screen) {
    if (std::fflush(stdout) != 0) Failed_ = true;
  } else if (File_) {
    if (std::fflush(File_.Get()) != 0) Failed_ = true;
  }
}

}  // namespace platform
