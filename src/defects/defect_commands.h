// Defect management: formatting with the defect lists, the primary list with
// its sources, block reassignment, and the defect lists shown or saved.
#pragma once

namespace drvbench {
struct Bench;
}

namespace defects {

void FormatUnitCommand(drvbench::Bench& bench);
void ManagePrimaryCommand(drvbench::Bench& bench);
void ReassignBlockCommand(drvbench::Bench& bench);
void ReadDefectListCommand(drvbench::Bench& bench);

}  // namespace defects
