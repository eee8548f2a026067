// The defect list display of READ DEFECT LIST.
#pragma once
#include <cstdint>

namespace drvbench {
struct Bench;
}

namespace defects {

// Lists, or with `save` writes to a file, the P list or the G list that READ
// DEFECT DATA left in DataBuffer. Only whole entries within both the list length
// of the answer and the `announced` bytes asked for are taken.
void ShowDefectList(drvbench::Bench& bench, bool primary, bool save, uint32_t announced);

}  // namespace defects
