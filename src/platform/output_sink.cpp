#include "platform/output_sink.h"

#include <signal.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "platform/process.h"
#include "platform/files.h"

namespace platform {

void OutputSink::OpenScreen() {
  Close();
  kind_ = Kind::Screen;
}

void OutputSink::OpenNull() {
  Close();
  kind_ = Kind::Null;
}

bool OutputSink::OpenFile(const std::string& path, std::string& error) {
  Close();
  // "e" here and for the printer: a program run through the shell must not hold
  // the report open; a printer would wait for the end of its text as long as a
  // program left running in the background kept its pipe.
  file_ = std::fopen(path.c_str(), "we");
  if (file_ == nullptr) {
    error = std::strerror(errno);
    kind_ = Kind::Screen;
    return false;
  }
  kind_ = Kind::File;
  return true;
}

bool OutputSink::OpenPrinter(std::string& error) {
  Close();
  const char* command = std::getenv("DRVBENCH_PRINTER");
  std::string line = (command != nullptr && *command != '\0') ? command : "lp";
  // The printer command starts as any child program does, with SIGPIPE at its
  // default action: the console ignores it only for itself. Nothing is written
  // to a pipe meanwhile.
  const ScopedSignalAction childDefault({SIGPIPE}, SIG_DFL);
  // The shell answers 127 for a command it cannot find; check before handing text over.
  std::string probe = "command -v " + line.substr(0, line.find(' ')) + " >/dev/null 2>&1";
  if (std::system(probe.c_str()) != 0) {
    error = "printer command '" + line + "' not found";
    kind_ = Kind::Screen;
    return false;
  }
  file_ = popen(line.c_str(), "we");
  if (file_ == nullptr) {
    error = std::strerror(errno);
    kind_ = Kind::Screen;
    return false;
  }
  kind_ = Kind::Printer;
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
  bool ok = !failed_;
  if (file_ != nullptr) {
    if (kind_ == Kind::Printer) {
      ok = pclose(file_) == 0 && ok;
    } else {
      ok = std::fclose(file_) == 0 && ok;
    }
    file_ = nullptr;
  } else if (kind_ == Kind::Screen) {
    std::fflush(stdout);
  }
  kind_ = Kind::Screen;
  failed_ = false;
  return ok;
}

void OutputSink::Write(std::string_view text) {
  switch (kind_) {
    case Kind::Null:
      return;
    case Kind::Screen:
      if (std::fwrite(text.data(), 1, text.size(), stdout) != text.size()) failed_ = true;
      return;
    case Kind::File:
    case Kind::Printer:
      if (std::fwrite(text.data(), 1, text.size(), file_) != text.size()) failed_ = true;
      return;
  }
}

void OutputSink::Flush() {
  if (kind_ == Kind::Screen) {
    if (std::fflush(stdout) != 0) failed_ = true;
  } else if (file_ != nullptr) {
    if (std::fflush(file_) != 0) failed_ = true;
  }
}

}  // namespace platform
