// Fuzz target: the defect list file reader of MANAGE PRIMARY (source F), on any
// file. The file is the input; the name asked for is the default, PLIST.SAV.
//
// A file that is accepted gives a list whose header counts its entries, no more
// entries than a list holds, and defects that, written back as a file and read
// again, are the same defects.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "bench.h"
#include "defects/defect_list.h"
#include "defects/defect_sources.h"
#include "harness.h"
#include "protocol/bytes.h"

namespace {

drvbench::Bench* gBench = nullptr;

void Require(bool holds, const char* what) {
  if (holds) return;
  std::fprintf(stderr, "defect list file: %s\n", what);
  std::abort();
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
  }
  return lines;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  fuzz::AbsolutePaths(argc, argv);
  fuzz::QuietScreen();
  fuzz::EmptyStandardInput();
  std::filesystem::current_path(fuzz::WorkDir());
  gBench = new drvbench::Bench;
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::WriteFile(fuzz::WorkDir() / "PLIST.SAV", {data, size});
  drvbench::Bench& bench = *gBench;
  bench.Shell.InputEnded = false;
  fuzz::AnswerWithDefaults(bench);
  defects::DefectListSource source;
  ListFromFile(bench, source);
  if (source.SourceFailed) return 0;

  std::span<const uint8_t> list(bench.DataBuffer.get(), drvbench::kDataBufferSize);
  const uint32_t length = protocol::GetBe16(list, 2);
  Require(source.TransferLength == defects::kDefectListHeader + length, "the transfer length is not the list's");
  Require(length % defects::kDefectEntryLength == 0 && length / defects::kDefectEntryLength <= defects::kMaxDefects, "a list of no whole entries");
  std::string written;
  std::vector<defects::Defect> sent;
  for (size_t offset = defects::kDefectListHeader; offset < defects::kDefectListHeader + length; offset += defects::kDefectEntryLength) {
    sent.push_back(defects::DefectAt(list, offset));
    written += DefectFileLines(sent.back());
  }
  std::vector<defects::Defect> again;
  std::string error;
  Require(ParseDefectFile(Lines(written), "PLIST.SAV", again, error), "the list written back is refused");
  Require(again.size() == sent.size(), "the list written back holds another number of defects");
  for (size_t i = 0; i < sent.size(); ++i) {
    Require(again[i].Cylinder == sent[i].Cylinder && again[i].Head == sent[i].Head && again[i].Sector == sent[i].Sector,
            "a defect written back reads as another");
  }
  return 0;
}
