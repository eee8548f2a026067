#include "maint/progress_rows.h"

#include <algorithm>
#include <string>

#include "bench.h"
#include "console/output.h"
#include "platform/cursor.h"

namespace maint {

ProgressRows::ProgressRows(drvbench::Bench& bench) : Bench_(bench), Screen_(bench.Terminal.ScreenIsTerminal()) {}

// Up and down within the rows the screen shows; below them by line ends, so the
// screen scrolls when it must.
void ProgressRows::MoveToRow(int row) {
  if (row < CursorRow_) {
    // Output that is no screen only goes on.
    if (!Screen_) return;
    platform::CursorUp(Bench_.Terminal, CursorRow_ - row);
  } else if (row > CursorRow_) {
    if (Screen_) platform::CursorDown(Bench_.Terminal, std::min(row, Bottom_) - CursorRow_);
    const int newRows = row - std::max(CursorRow_, Bottom_);
    if (newRows > 0) console::ConsoleWrite(Bench_, std::string(static_cast<size_t>(newRows), '\n'));
  } else {
    return;
  }
  CursorRow_ = row;
  Bottom_ = std::max(Bottom_, row);
}

void ProgressRows::Write(int row, int column, std::string_view text) {
  row = std::max(row, 0);
  Written_ = true;
  Lowest_ = std::max(Lowest_, row);
  if (!Screen_) {
    if (row > CursorRow_) MoveToRow(row);
    console::ConsoleLine(Bench_, text);
    CursorRow_ = std::max(CursorRow_, row + 1);
    Bottom_ = CursorRow_;
    return;
  }
  MoveToRow(row);
  Bench_.Terminal.MoveToColumn(column);
  Bench_.Terminal.ClearToEndOfLine();
  console::ConsoleWrite(Bench_, text);
}

void ProgressRows::Finish() {
  if (!Written_) return;
  MoveToRow(Lowest_ + 1);
  if (Screen_) Bench_.Terminal.MoveToColumn(1);
}

}  // namespace maint
