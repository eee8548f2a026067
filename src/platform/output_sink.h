// Where a text channel writes: the screen, nothing, a file, or a printer command.
#pragma once
#include <sys/types.h>

#include <cstdio>
#include <string>
#include <string_view>

#include "platform/descriptor.h"

namespace platform {

class OutputSink {
 public:
  enum class Kind { Screen, Null, File, Printer };

  OutputSink() = default;
  OutputSink(const OutputSink&) = delete;
  OutputSink& operator=(const OutputSink&) = delete;
  ~OutputSink() { Close(); }

  void OpenScreen();
  void OpenNull();
  // Creates or empties the file; false with the reason in error when it cannot.
  bool OpenFile(const std::string& path, std::string& error);
  // Pipes the text to the printer command ($DRVBENCH_PRINTER, else lp).
  bool OpenPrinter(std::string& error);
  // The file or DOS device a typed name stands for: CON the screen, NUL nothing,
  // PRN and LPT1-LPT3 the printer, anything else the file ResolveTypedPath finds,
  // created or emptied. False with the reason in error when it cannot be opened.
  bool OpenTyped(const std::string& typed, std::string& error);
  // Closes a file or printer; false when what was written could not all be kept.
  bool Close();

  Kind SinkKind() const { return Kind_; }
  // Writes the text; a failed write is reported through Failed().
  void Write(std::string_view text);
  void Flush();
  bool Failed() const { return Failed_; }
  // For a printer, after a command's report: false when the printer command has
  // ended and left some of what was written since the last look unread, or failed.
  // Waits (at most a few seconds) until the printer has read what it was given or
  // has ended; with nothing written since the last look it does not wait.
  bool PrinterTookReport();

 private:
  Kind Kind_ = Kind::Screen;
  Stream File_;
  bool Failed_ = false;
  pid_t Printer_ = -1;            // the printer command's shell
  int PrinterStatus_ = -1;        // its wait status, once it has ended
  bool WrittenSinceLook_ = false;
};

}  // namespace platform
