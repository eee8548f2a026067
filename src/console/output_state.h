// The three text outputs and the paging state of the report.
#pragma once
#include <cstdint>

#include "platform/output_sink.h"

namespace console {

struct OutputState {
  // Command results, the More prompt and the echo of batch lines. The screen at
  // start-up; a file or a printer after OUTPUT; nothing while ReportSuppressed.
  platform::OutputSink ReportChannel;
  // Prompts, questions, error and progress messages: always the screen. The
  // program's direct screen output (banner, line editor echo) shares it.
  platform::OutputSink ConsoleChannel;

  int16_t LineCount = 0;
  int16_t PageLength = 20;
  bool ReportSuppressed = false;
  bool OutputAborted = false;
  bool FileOutput = false;
  bool PrinterOutput = false;
};

}  // namespace console
