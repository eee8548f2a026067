// Where a new or extended primary list comes from: the drive's grown list, its
// data error log, a defect list file, or defects typed in.
#pragma once
#include <cstdint>

namespace drvbench {
struct Bench;
}

namespace defects {

struct DefectListSource {
  // Set by a source that could not deliver a list; the command sending it is off.
  bool SourceFailed = false;
  // The bytes of DataBuffer the command will send.
  uint32_t TransferLength = 0;
};

// Each fills DataBuffer with a defect list parameter list and sets the transfer
// length, or sets SourceFailed after saying why.
void ListFromGrowingList(drvbench::Bench& bench, DefectListSource& source);
void ListFromErrorLog(drvbench::Bench& bench, DefectListSource& source);
void ListFromFile(drvbench::Bench& bench, DefectListSource& source);
void ListFromUser(drvbench::Bench& bench, DefectListSource& source);

// The source menu: runs the source chosen. False when the user left it (E or
// EXIT) or the source failed.
bool ChooseDefectSource(drvbench::Bench& bench, DefectListSource& source);

}  // namespace defects
