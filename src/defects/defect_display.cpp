// READ DEFECT LIST: the primary and grown defect lists listed, with the track
// each defect is on and, on user tracks, where it lies in logical terms; or
// saved to defect list files.
#include <algorithm>
#include <array>
#include <cstdio>
#include <span>

#include "address/translation.h"
#include "bench.h"
#include "console/format.h"
#include "console/output.h"
#include "console/params.h"
#include "defects/defect_commands.h"
#include "defects/defect_display.h"
#include "defects/defect_list.h"
#include "platform/output_sink.h"
#include "protocol/bytes.h"
#include "target/option_fields.h"
#include "target/report.h"
#include "transport/builders.h"

namespace defects {

namespace {

// The longest list this command reads; a longer one is refused.
constexpr uint32_t kMaxListLength = 32767;
// Upper bounds that leave a row of kTrackTypes open-ended: every head from firstHead on, every
// cylinder from firstCylinder on.
constexpr uint32_t kAnyHead = 0xFF;
constexpr uint32_t kAnyCylinder = 0xFFFFFF;
constexpr uint16_t kSectorHeaderLength = 20;  // READ FULL: the sector's header
constexpr uint16_t kCylinderHeadSectorMode = 1;
constexpr size_t kHeaderLogicalSector = 13;   // in the header: the logical sector number
constexpr uint8_t kBadHeader = 0xFF;

// The reserved cylinders of the two classes whose layout is known here. User
// tracks carry the offset from physical to logical cylinder.
struct TrackType {
  char ModelClass;
  uint32_t FirstCylinder, LastCylinder;
  uint32_t FirstHead, LastHead;
  const char* Text;
  int32_t LogicalOffset;  // -1: not a user track
};

// Within a class the rows do not overlap and leave no gap up to the open bounds, so their order
// does not matter; a changed row needs its neighbours adjusted. The offset closes the hole the
// reserved cylinders make: for class A physical 775 is logical 775 and physical 796 is logical
// 776, and for class B physical 10 is logical 0.
constexpr TrackType kTrackTypes[] = {
    {'A', 0, 775, 0, kAnyHead, "User Data  ", 0},
    {'A', 776, 776, 0, 0, "Log track  ", -1},
    {'A', 776, 776, 1, kAnyHead, "Spare track", -1},
    {'A', 777, 794, 0, kAnyHead, "Spare track", -1},
    {'A', 795, 795, 0, kAnyHead, "Maint track", -1},
    {'A', 796, kAnyCylinder, 0, kAnyHead, "User Data  ", 20},
    {'B', 0, 0, 0, 2, "Defect List", -1},
    {'B', 0, 0, 3, 3, "Log track  ", -1},
    {'B', 0, 0, 4, kAnyHead, "Spare track", -1},
    {'B', 1, 8, 0, kAnyHead, "Spare track", -1},
    {'B', 9, 9, 0, kAnyHead, "Maint track", -1},
    {'B', 10, kAnyCylinder, 0, kAnyHead, "User Data  ", 10},
};

const TrackType* TrackTypeOf(char modelClass, const Defect& d) {
  for (const TrackType& t : kTrackTypes) {
    if (t.ModelClass == modelClass && d.Cylinder >= t.FirstCylinder && d.Cylinder <= t.LastCylinder &&
        d.Head >= t.FirstHead && d.Head <= t.LastHead) {
      return &t;
    }
  }
  return nullptr;
}

struct ListKind {
  bool Primary;
  const char* Title;
  const char* Empty;
  const char* Prompt;
  const char* DefaultFile;
};

constexpr ListKind kPrimaryList = {true, "Primary Defect List:", "Primary defect list is empty",
                                   "Enter output file for Primary List (default PLIST.SAV): ", "PLIST.SAV"};
constexpr ListKind kGrowingList = {false, "Growing Defect List:", "Growing defect list is empty",
                                   "Enter output file for Growing List (default GLIST.SAV): ", "GLIST.SAV"};

// How far a failure reaches: after ListFailed the other list is still read, after CommandEnds
// nothing more is.
enum class Outcome { Done, ListFailed, CommandEnds };

std::span<uint8_t> Buffer(drvbench::Bench& bench) { return {bench.DataBuffer.get(), drvbench::kDataBufferSize}; }

bool KnownLayout(const drvbench::Bench& bench) { return bench.Target.Model.Is('A') || bench.Target.Model.Is('B'); }

// Printed as signed 32-bit, so a field of all ones shows as -1 and not as 4294967295.
std::string Signed(uint32_t value) { return console::Decimal(static_cast<int32_t>(value)); }

std::string VectorColumns(const std::string& lead, uint32_t cylinder, uint32_t head, uint32_t sector) {
  return lead + console::RightAligned(Signed(cylinder), 4) + "   " + console::RightAligned(Signed(head), 2) + "    " +
         console::RightAligned(Signed(sector), 3);
}

// The block at a logical cylinder, head and sector, converted the way every
// address of the console is; the current address keeps it.
int64_t BlockAt(drvbench::Bench& bench, uint32_t cylinder, uint32_t head, uint32_t sector) {
  address::AddressState& address = bench.Address;
  address.CurrentVector = {static_cast<int32_t>(cylinder), static_cast<int32_t>(head), static_cast<int32_t>(sector)};
  address.BlockMode = false;
  address::SyncCurrentAddress(bench);
  address.BlockMode = true;
  return address.CurrentBlock;
}

// Class B drives number the sectors of a track themselves: the sector's header says
// which logical sector it holds. Its reply lands at the start of DataBuffer, where
// the list is, so those bytes are kept aside meanwhile.
bool LogicalSectorFromHeader(drvbench::Bench& bench, const Defect& d, uint32_t& sector, std::string& problem) {
  const auto buffer = Buffer(bench);
  std::array<uint8_t, kSectorHeaderLength> kept;
  std::copy_n(buffer.begin(), kept.size(), kept.begin());
  transport::BuildReadFull(bench, bench.Target.Lun, kSectorHeaderLength, kCylinderHeadSectorMode, false, d.Cylinder, d.Head,
                d.Sector);
  const bool failed = bench.Transport.CommandFailed;
  const uint8_t logical = buffer[kHeaderLogicalSector];
  std::copy(kept.begin(), kept.end(), buffer.begin());
  if (failed) {
    problem = "  *** error getting logical sector ***";
  } else if (logical == kBadHeader) {
    problem = "  *** error in header ***";
  } else {
    sector = logical;
    return true;
  }
  return false;
}

std::string LogicalLocation(drvbench::Bench& bench, const Defect& d, const TrackType& type) {
  const uint32_t cylinder = d.Cylinder - static_cast<uint32_t>(type.LogicalOffset);
  uint32_t sector = d.Sector;
  std::string problem;
  if (type.ModelClass == 'B' && d.Sector != kWholeTrack && !LogicalSectorFromHeader(bench, d, sector, problem)) {
    return problem;
  }
  if (!bench.Address.BlockMode) return VectorColumns("  ", cylinder, d.Head, sector);
  if (sector != kWholeTrack) return "    " + console::RightAligned(console::Decimal(BlockAt(bench, cylinder, d.Head, sector)), 8);
  const int64_t firstBlock = BlockAt(bench, cylinder, d.Head, 0);
  const int64_t lastBlock = BlockAt(bench, cylinder, d.Head, static_cast<uint32_t>(bench.Target.MaxSector));
  return "    " + console::RightAligned(console::Decimal(firstBlock), 8) + " - " + console::Decimal(lastBlock);
}

std::string DefectLine(drvbench::Bench& bench, const Defect& d) {
  std::string line = VectorColumns(" ", d.Cylinder, d.Head, d.Sector);
  if (!KnownLayout(bench)) return line;
  const TrackType* type = TrackTypeOf(bench.Target.Model.Class, d);
  if (type == nullptr) return line;
  line += "   ";
  line += type->Text;
  if (type->LogicalOffset >= 0) line += LogicalLocation(bench, d, *type);
  return line;
}

void ReportListHeading(drvbench::Bench& bench, const ListKind& kind) {
  const bool known = KnownLayout(bench);
  const bool blocks = bench.Address.BlockMode;
  console::ReportLine(bench, "");
  console::ReportLine(bench, kind.Title);
  console::ReportLine(bench, "");
  std::string physical = "      Physical";
  std::string columns = "  Cyl  Head  Sect";
  std::string rule = " =================";
  if (known) {
    physical += std::string(20, ' ') + (blocks ? "Logical Block Address" : "Logical");
    columns += "     Type";
    columns += blocks ? "         (Block Size = " + console::Decimal(bench.Target.BlockLength) + ")" : "        Cyl  Head  Sect";
    rule += blocks ? "  ===========  =======================" : "  ===========  =================";
  }
  console::ReportLine(bench, physical);
  console::ReportLine(bench, columns);
  console::ReportLine(bench, rule);
}

// Walks the whole entries of the list, polling Ctrl-Y before each one after the first.
template <typename Visit>
void ForEachDefect(drvbench::Bench& bench, uint32_t length, Visit visit) {
  const auto buffer = Buffer(bench);
  const size_t end = kDefectListHeader + length;
  for (size_t offset = kDefectListHeader; offset + kDefectEntryLength <= end; offset += kDefectEntryLength) {
    if (offset > kDefectListHeader && (bench.Output.OutputAborted || console::AbortKeyPressed(bench))) return;
    if (!visit(DefectAt(buffer, offset))) return;
  }
}

void ListDefects(drvbench::Bench& bench, const ListKind& kind, uint32_t length) {
  ReportListHeading(bench, kind);
  ForEachDefect(bench, length, [&](const Defect& d) {
    console::ReportLine(bench, DefectLine(bench, d));
    return true;
  });
}

// A file that cannot be made is said so; the other list still has its turn.
void SaveDefects(drvbench::Bench& bench, const ListKind& kind, uint32_t length) {
  console::ConsoleWrite(bench, std::string("\n") + kind.Prompt);
  console::ReadInputLine(bench);
  if (bench.Shell.Abandoned) return;
  const bool typed = !bench.Shell.CommandLine.empty();
  const std::string name = typed ? bench.Shell.CommandLine : kind.DefaultFile;
  platform::OutputSink file;  // a file, or CON, NUL or a printer
  std::string error;
  if (!file.OpenTyped(typed ? bench.Shell.TypedLine : kind.DefaultFile, error)) {
    console::FileMessage(bench, "Error - cannot create file " + name, error);
    return;
  }
  ForEachDefect(bench, length, [&](const Defect& d) {
    file.Write(DefectFileLines(d));
    return !file.Failed();
  });
  if (!file.Close()) console::ConsoleMessage(bench, "Error - cannot write file " + name);
}

Outcome ReadOneList(drvbench::Bench& bench, const ListKind& kind, bool save) {
  const auto buffer = Buffer(bench);
  const Outcome failedRead = kind.Primary ? Outcome::ListFailed : Outcome::CommandEnds;
  transport::BuildReadDefectData(bench, bench.Target.Lun, kDefectListHeader, kind.Primary, !kind.Primary, kPhysicalSectorFormat);
  if (bench.Transport.CommandFailed) {
    target::ReportFailure(bench);
    return Outcome::CommandEnds;
  }
  const uint32_t announced = protocol::GetBe16(buffer, 2);
  if (announced > kMaxListLength) {
    console::ConsoleMessage(bench, "Defect list too long: " + console::Decimal(announced) + " bytes, at most " +
                              console::Decimal(kMaxListLength) + " can be read");
    return failedRead;
  }
  const uint16_t allocation = static_cast<uint16_t>(kDefectListHeader + announced);
  std::fill_n(buffer.begin(), allocation, 0);
  transport::BuildReadDefectData(bench, bench.Target.Lun, allocation, kind.Primary, !kind.Primary, kPhysicalSectorFormat);
  if (bench.Transport.CommandFailed) {
    target::ReportFailure(bench);
    return failedRead;
  }
  ShowDefectList(bench, kind.Primary, save, announced);
  return Outcome::Done;
}

}  // namespace

void ShowDefectList(drvbench::Bench& bench, bool primary, bool save, uint32_t announced) {
  const ListKind& kind = primary ? kPrimaryList : kGrowingList;
  // Only what was asked for is read, whatever length the second answer gives.
  const uint32_t length = std::min({uint32_t{protocol::GetBe16(Buffer(bench), 2)}, announced, kMaxListLength});
  if (length == 0) {
    console::ReportLine(bench, "");
    console::ReportLine(bench, kind.Empty);
  } else if (save) {
    SaveDefects(bench, kind, length);
  } else {
    ListDefects(bench, kind, length);
  }
}

void ReadDefectListCommand(drvbench::Bench& bench) {
  const int first = target::FirstOwnField(bench);
  if (first == 0) return;
  bool primary = false, grown = false, save = false;
  for (int n = first; n <= target::kLastOptionField; ++n) {
    std::string field;
    if (!console::GetParam(bench.Shell.ParamText, n, field, " ")) continue;
    if (field[0] != '/') {
      console::ReportBadParameter(bench, field);
      return;
    }
    switch (target::OptionLetter(field)) {
      case 'P': primary = true; break;
      case 'G': grown = true; break;
      case 'B': primary = grown = true; break;
      case 'S': primary = grown = save = true; break;
      default: console::ReportBadParameter(bench, field.substr(1)); break;
    }
  }
  if (!primary && !grown) primary = true;
  if (primary && ReadOneList(bench, kPrimaryList, save) == Outcome::CommandEnds) return;
  if (grown) ReadOneList(bench, kGrowingList, save);
}

}  // namespace defects
