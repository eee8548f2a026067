#include "maint/progress_rows.h"

#include <algorithm>
#include <string>

#include "bench.h"
#include "console/output.h"
#include "platform/cursor.h"

namespace maint {

ProgressRows::ProgressRows(drvbench::Bench& bench) : bench_(bench), screen_(bench.terminal.ScreenIsTerminal()) {}

// Up and down within the rows the screen shows; below them by line ends, so the
// screen scrolls when it must.
void ProgressRows::MoveToRow(int row) {
  if (row < cursorRow_) {
    // Output that is no screen only goes on.
    if (!screen_) return;
    platform::CursorUp(bench_.terminal, cursorRow_ - row);
  } else if (row > cursorRow_) {
    if (screen_) platform::CursorDown(bench_.terminal, std::min(row, bottom_) - cursorRow_);
    const int newRows = row - std::max(cursorRow_, bottom_);
    if (newRows > 0) console::ConsoleWrite(bench_, std::string(static_cast<size_t>(newRows), '\n'));
  } else {
    return;
  }
  cursorRow_ = row;
  bottom_ = std::max(bottom_, row);
}

void ProgressRows::Write(int row, int column, std::string_view text) {
  row = std::max(row, 0);
  written_ = true;
  lowest_ = std::max(lowest_, row);
  if (!screen_) {
    if (row > cursorRow_) MoveToRow(row);
    console::ConsoleLine(bench_, text);
    cursorRow_ = std::max(cursorRow_, row + 1);
    bottom_ = cursorRow_;
    return;
  }
  MoveToRow(row);
  bench_.terminal.MoveToColumn(column);
  bench_.terminal.ClearToEndOfLine();
  console::ConsoleWrite(bench_, text);
}

void ProgressRows::Finish() {
  if (!written_) return;
  MoveToRow(lowest_ + 1);
  if (screen_) bench_.terminal.MoveToColumn(1);
}

}  // namespace maint
