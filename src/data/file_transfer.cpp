// READ FILE and WRITE FILE: the start of DataBuffer to and from a text file.
#include "bench.h"
#include "console/output.h"
#include "console/params.h"
#include "data/buffer_file.h"
#include "data/buffer_params.h"
#include "data/data_commands.h"
#include "platform/output_sink.h"

namespace data {

namespace {

struct FileParams {
  int32_t Count = 0;  // 1 to the buffer's 65536 bytes
  std::string Name, TypedName;
};

// The count and the file name both commands take; false after the message.
bool ReadFileParams(drvbench::Bench& bench, FileParams& params) {
  shell::ShellState& shell = bench.Shell;
  if (!GetBufferParam(bench, 1, params.Count)) return false;
  if (params.Count == 0) {
    console::ConsoleMessage(bench, "Error - number of bytes must be > 0");
    return false;
  }
  if (!console::GetParam(shell.ParamText, 2, params.Name, ",")) {
    console::ConsoleMessage(bench, "File name is a required parameter");
    return false;
  }
  console::GetTypedParam(bench, 2, params.TypedName, ",");
  return true;
}

}  // namespace

void ReadFileCommand(drvbench::Bench& bench) {
  FileParams params;
  if (!ReadFileParams(bench, params)) return;
  ReadBufferFile(bench, params.Name, params.TypedName, std::span<uint8_t>(bench.DataBuffer.get(), drvbench::kDataBufferSize),
                 params.Count);
}

void WriteFileCommand(drvbench::Bench& bench) {
  FileParams params;
  if (!ReadFileParams(bench, params)) return;
  // CON shows the values on the screen, NUL takes them, PRN prints them.
  platform::OutputSink file;
  std::string error;
  if (!file.OpenTyped(params.TypedName, error)) {
    console::FileMessage(bench, "Error - cannot create file " + params.Name, error);
    return;
  }
  for (int32_t i = 0; i < params.Count; ++i) {
    file.Write(std::to_string(bench.DataBuffer[static_cast<size_t>(i)]) + "\n");
  }
  if (!file.Close()) console::ConsoleMessage(bench, "Error - cannot write file " + params.Name);
}

}  // namespace data
