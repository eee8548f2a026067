// Progress rows below the cursor, written and rewritten in place while a long
// command runs (the chunks of a download, the position of a disk copy).
//
// Rows count from the cursor's row when the display begins (row 0). On a terminal
// each text goes to its row and column, the row cleared from there to its end.
// Elsewhere (a file, a pipe) the screen cannot be rewritten: each text becomes a
// line of its own, and rows skipped on the way down become empty lines, so the
// transcript reads the way the screen filled.
#pragma once
#include <string_view>

namespace drvbench {
struct Bench;
}

namespace maint {

class ProgressRows {
 public:
  explicit ProgressRows(drvbench::Bench& bench);

  void Write(int row, int column, std::string_view text);
  // The cursor to column 1 of the row below the lowest row written, where the
  // command's next messages go (nothing moves when no row was written).
  void Finish();
  int Lowest() const { return Lowest_; }

 private:
  void MoveToRow(int row);

  drvbench::Bench& Bench_;
  bool Screen_;
  bool Written_ = false;
  int Lowest_ = 0;     // the lowest row written
  int CursorRow_ = 0;  // terminal: the row the cursor is on; elsewhere: the row the next line starts
  int Bottom_ = 0;     // terminal: the lowest row the screen holds so far
};

}  // namespace maint
