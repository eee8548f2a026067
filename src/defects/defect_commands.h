// Defect management: formatting with the defect lists, the primary list with
// its sources, block reassignment, and the defect lists shown or saved.
#pragma once

struct Bench;

void FormatUnitCommand(Bench& bench);
void ManagePrimaryCommand(Bench& bench);
void ReassignBlockCommand(Bench& bench);
void ReadDefectListCommand(Bench& bench);
