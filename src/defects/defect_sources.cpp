/*
 * Builds, at the start of DataBuffer, the defect list that MANAGE PRIMARY sends, from one of four
 * sources picked at a menu. ChooseDefectSource runs the source, which either leaves a list and its
 * transfer length or sets SourceFailed. The grown list is sent back in place after a check of its
 * length; the other three collect defects and pack them with a DefectListBuilder. Nothing may
 * write over the start of DataBuffer between the choice and the command, since the finished list
 * is kept nowhere else.
 */
#include "defects/defect_sources.h"

#include <algorithm>
#include <span>
#include <string>
#include <vector>

#include "address/arithmetic.h"
#include "address/prompts.h"
#include "address/translation.h"
#include "bench.h"
#include "console/output.h"
#include "console/params.h"
#include "defects/defect_list.h"
#include "logs/log_walk.h"
#include "platform/files.h"
#include "protocol/bytes.h"
#include "target/report.h"
#include "transport/builders.h"

namespace defects {

namespace {

// What the drive is asked for when a source reads its grown list or its log.
constexpr uint16_t kSourceAllocation = 8192;
constexpr size_t kUserListCleared = 1024;
constexpr size_t kFileLineLimit = 80;
constexpr const char* kDefaultFile = "PLIST.SAV";
// What PromptPhysicalAddress answers for a physical address, and the address
// forms of the drive's translate-address page.
constexpr int16_t kPhysicalAddress = 1;
constexpr int16_t kBlockForm = 0;
constexpr int16_t kPhysicalForm = 5;

std::span<uint8_t> Buffer(drvbench::Bench& bench) { return {bench.DataBuffer.get(), drvbench::kDataBufferSize}; }

// Call after the last Append: both the header and the transfer length come from the count at this
// moment. Three defects give 24 in the header and 28 bytes to send.
void Finish(DefectListBuilder& list, DefectListSource& source) {
  list.WriteHeader();
  source.TransferLength = list.TransferLength();
}

}  // namespace

void ListFromGrowingList(drvbench::Bench& bench, DefectListSource& source) {
  const auto buffer = Buffer(bench);
  transport::BuildReadDefectData(bench, bench.Target.Lun, kSourceAllocation, false, true, kPhysicalSectorFormat);
  if (bench.Transport.CommandFailed) {
    console::ConsoleMessage(bench, "Error getting Growing List");
    source.SourceFailed = true;
    return;
  }
  // The list goes back as it came. A length the 8192 bytes cannot hold, or one
  // that is not whole defects, would send the drive a list it never gave.
  const uint32_t length = protocol::GetBe16(buffer, 2);
  // 8192 - 4 leaves 8188 bytes, so the longest list of whole defects is 1023 x 8 = 8184. A length
  // of 8192 fails the first test and one of 12 the second.
  if (length > kSourceAllocation - kDefectListHeader || length % kDefectEntryLength != 0) {
    console::ConsoleMessage(bench, "Error getting Growing List: its length of " + std::to_string(length) +
                              " bytes is not a list of at most 1023 defects");
    source.SourceFailed = true;
    return;
  }
  // Bytes 0 and 1 came back as part of an answer; in the list sent they are flags, and zero sets
  // none. The length in bytes 2 and 3 stays as the drive gave it.
  buffer[0] = 0;
  buffer[1] = 0;
  source.TransferLength = kSourceAllocation;
}

void ListFromErrorLog(drvbench::Bench& bench, DefectListSource& source) {
  const auto buffer = Buffer(bench);
  transport::BuildAccessLog(bench, bench.Target.Lun, kSourceAllocation, false, true);
  if (bench.Transport.CommandFailed) {
    target::ReportFailure(bench);
    source.SourceFailed = true;
    return;
  }
  // The list is built where the log lies, so the log is walked from a copy.
  const auto log = logs::LogData(buffer, kSourceAllocation);
  const std::vector<uint8_t> copy(log.begin(), log.end());
  DefectListBuilder list(buffer);
  logs::LogWalk walk;
  while (logs::FindLogEntry(copy, walk, logs::kDataErrorEntry)) {
    int32_t cylinder = 0, head = 0, sector = 0;
    // The log was asked for with physical addresses, so the entry's address unpacks to cylinder,
    // head and sector with no translation. A sector logged twice is listed twice.
    address::GetPackedVector(logs::EntryData(copy, walk), 0, cylinder, head, sector);
    list.Append({static_cast<uint32_t>(cylinder), static_cast<uint32_t>(head), static_cast<uint32_t>(sector)});
    // Steps over this entry's data so that the next search starts behind it.
    walk.Offset += walk.DataLength;
  }
  if (list.Count() > 0) {
    Finish(list, source);
  } else {
    std::fill_n(buffer.begin(), kDefectListHeader, 0);
    source.TransferLength = kSourceAllocation;
  }
}

void ListFromFile(drvbench::Bench& bench, DefectListSource& source) {
  console::ConsoleWrite(bench, "\nEnter output file (default PLIST.SAV): ");
  console::ReadInputLine(bench);
  if (bench.Shell.Abandoned) {
    source.SourceFailed = true;
    return;
  }
  const bool typed = !bench.Shell.CommandLine.empty();
  const std::string name = typed ? bench.Shell.CommandLine : kDefaultFile;
  platform::LineReader file;
  if (!file.OpenTyped(typed ? bench.Shell.TypedLine : kDefaultFile)) {
    console::ReportLine(bench, "");
    console::ReportLine(bench, console::WithFailure(name + " file missing", file.Failure()));
    source.SourceFailed = true;
    return;
  }
  console::StopWaitingReadsOnKeys(bench, file);
  // One defect more than the largest list holds is enough to know it is too long.
  std::vector<std::string> lines;
  std::string line;
  while (lines.size() < 3 * (kMaxDefects + 1) && file.ReadLine(line, kFileLineLimit)) lines.push_back(line);
  const bool stopped = file.Stopped();
  file.Close();
  // Checked before parsing: a file cut short after a whole defect would parse without error and
  // give a list with defects left out.
  if (stopped) {
    console::ConsoleMessage(bench, "Error - reading " + name + " stopped");
    source.SourceFailed = true;
    return;
  }
  std::vector<Defect> defects;
  std::string error;
  if (!ParseDefectFile(lines, name, defects, error)) {
    console::ConsoleMessage(bench, error);
    source.SourceFailed = true;
    return;
  }
  DefectListBuilder list(Buffer(bench));
  // ParseDefectFile has held the count to kMaxDefects, so the result of Append is not looked at.
  // An empty file gives no defects and a list of the 4 header bytes alone.
  for (const Defect& d : defects) list.Append(d);
  Finish(list, source);
}

void ListFromUser(drvbench::Bench& bench, DefectListSource& source) {
  const auto buffer = Buffer(bench);
  std::fill_n(buffer.begin(), kUserListCleared, 0);
  int32_t count = 1;
  do {
    console::ConsoleWrite(bench, "\nNumber of defects to input? ");
    count = console::ReadNumber(bench, 1, 1, 255);
  } while (bench.Shell.ParseError);
  DefectListBuilder list(buffer);
  for (int32_t i = 0; i < count; ++i) {
    int32_t first = 0, head = 0, sector = 0;
    int16_t format = 0;
    address::PromptPhysicalAddress(bench, first, head, sector, format);
    // A defect given as a block is the physical sector the drive keeps it in; the
    // block number itself is no cylinder.
    if (format != kPhysicalAddress) {
      // `first` is both the block typed and the cylinder to be returned, so the block gets a
      // variable of its own for the call.
      int32_t block = first;
      address::TranslateAddressOnDrive(bench, block, first, head, sector, kBlockForm, kPhysicalForm);
      if (bench.Transport.CommandFailed) {
        target::ReportFailure(bench);
        source.SourceFailed = true;
        return;
      }
    }
    list.Append({static_cast<uint32_t>(first), static_cast<uint32_t>(head), static_cast<uint32_t>(sector)});
  }
  Finish(list, source);
  address::ClearCurrentAddress(bench);
}

bool ChooseDefectSource(drvbench::Bench& bench, DefectListSource& source) {
  console::ConsoleWrite(bench,
               "\nDefect list source:\n"
               "  G = list from current G list\n"
               "  L = list from data error log\n"
               "  F = list from SAVED FILE\n"
               "  U = user supplied list\n"
               "  E = exit\n");
  // Another round comes only through `continue`, after an unknown answer: `break` leaves just the
  // switch and goes on to the return. A source that fails therefore ends the menu instead of
  // asking again.
  for (;;) {
    console::ConsoleWrite(bench, "\nOption? ");
    console::ReadInputLine(bench);
    if (bench.Shell.ExitRequested) return false;
    switch (bench.Shell.FirstChar) {
      case 'G': ListFromGrowingList(bench, source); break;
      case 'L': ListFromErrorLog(bench, source); break;
      case 'F': ListFromFile(bench, source); break;
      case 'U': ListFromUser(bench, source); break;
      case 'E': return false;
      default: console::ReportInputError(bench); continue;
    }
    return !source.SourceFailed;
  }
}

}  // namespace defects
