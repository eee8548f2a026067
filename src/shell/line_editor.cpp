#include "shell/line_editor.h"

#include <algorithm>

#include "bench.h"
#include "console/input.h"
#include "console/output.h"
#include "console/params.h"
#include "shell/program.h"

namespace shell {

namespace {

using platform::Key;
using platform::KeyName;

// A character as the editor shows it: control characters as '?'.
char Shown(char c) { return static_cast<unsigned char>(c) < 32 || c == 127 ? '?' : c; }

// The state of one line being edited. Positions are 0-based indexes into the line;
// the screen column of index i is PromptColumn + i.
//
// A terminal that takes screen control sequences gets the cursor placed by column.
// Any other gets plain characters: the editor keeps what the screen line shows
// after the prompt and where its cursor stands, moves left with Backspace and right
// by writing again the characters it passes, and blanks what a shorter line left.
struct Editor {
  drvbench::Bench& Bench;
  std::string Line;
  size_t Cursor = 0;
  std::string OnScreen;     // plain screen: the characters shown after the prompt
  size_t ScreenCursor = 0;  // plain screen: the index the cursor stands at
  bool InsertMode = false;
  bool Moved = false;
  // Characters that fit: the line limit, or fewer when the screen line ends first.
  // Typing past the right edge is refused with a beep rather than wrapped, so every
  // character of the line stays on the prompt's screen line.
  size_t Limit;

  explicit Editor(drvbench::Bench& b)
      : Bench(b),
        Limit(std::min<size_t>(kLineLimit,
                               static_cast<size_t>(std::max(1, b.Terminal.Width() - b.Shell.PromptColumn + 1)))) {}

  int Column(size_t index) const { return Bench.Shell.PromptColumn + static_cast<int>(index); }

  bool Plain() const { return !Bench.Terminal.ScreenIsTerminal(); }

  // Plain screen: the cursor to the character at index.
  void MoveOnScreen(size_t index) {
    if (index < ScreenCursor) {
      console::ConsoleBackspaces(Bench, ScreenCursor - index);
    } else {
      console::ConsoleWrite(Bench, std::string_view(OnScreen).substr(ScreenCursor, index - ScreenCursor));
    }
    ScreenCursor = index;
  }

  void PlaceCursor() {
    if (Plain()) {
      MoveOnScreen(Cursor);
    } else {
      Bench.Terminal.MoveToColumn(Column(Cursor));
    }
  }

  // Writes a character where the cursor stands, which moves on.
  void Echo(char c) {
    console::ConsoleWrite(Bench, std::string(1, Shown(c)));
    if (ScreenCursor == OnScreen.size()) OnScreen.push_back(Shown(c));
    else OnScreen[ScreenCursor] = Shown(c);
    ++ScreenCursor;
  }

  void Redraw() {
    std::string shown = Line;
    std::transform(shown.begin(), shown.end(), shown.begin(), Shown);
    if (!Plain()) {
      Bench.Terminal.MoveToColumn(Bench.Shell.PromptColumn);
      Bench.Terminal.ClearToEndOfLine();
      console::ConsoleWrite(Bench, shown);
      PlaceCursor();
      return;
    }
    // From the first character that changed: the new text, blanks over what is left.
    const size_t first = std::mismatch(shown.begin(), shown.end(), OnScreen.begin(), OnScreen.end()).first - shown.begin();
    MoveOnScreen(first);
    const size_t blanks = OnScreen.size() > shown.size() ? OnScreen.size() - shown.size() : 0;
    console::ConsoleWrite(Bench, shown.substr(first) + std::string(blanks, ' '));
    OnScreen = shown + std::string(blanks, ' ');
    ScreenCursor = OnScreen.size();
    MoveOnScreen(Cursor);
    OnScreen = shown;
  }

  void Type(char c) {
    if (InsertMode) {
      if (Line.size() >= Limit && Cursor >= Limit) {
        Bench.Terminal.Beep();
        return;
      }
      Line.insert(Cursor, 1, c);
      if (Line.size() > Limit) Line.resize(Limit);
      ++Cursor;
      Redraw();
      return;
    }
    if (Cursor >= Limit) {
      Bench.Terminal.Beep();
      return;
    }
    if (Cursor == Line.size()) {
      Line.push_back(c);
    } else {
      Line[Cursor] = c;
    }
    ++Cursor;
    Echo(c);
  }

  void Erase(size_t index) {
    Line.erase(index, 1);
    if (Line.empty()) Moved = false;
  }

  void Recall(int step) {
    ShellState& shell = Bench.Shell;
    if (shell.HistoryCount == 0 || (Moved && !Line.empty())) return;
    shell.HistoryCursor = static_cast<int16_t>(shell.HistoryCursor + step);
    if (shell.HistoryCursor < 1) shell.HistoryCursor = shell.HistoryCount;
    if (shell.HistoryCursor > shell.HistoryCount) shell.HistoryCursor = 1;
    Line = shell.History[shell.HistoryCursor].substr(0, Limit);  // as it was typed
    Cursor = Line.size();
    Redraw();
  }

  void SetInsertMode(bool on) {
    InsertMode = on;
    Bench.Terminal.SetCursorShape(on ? platform::CursorShape::Block : platform::CursorShape::Underline);
  }

  // Returns true when the key ended the line.
  bool Handle(const Key& key) {
    switch (key.Name) {
      case KeyName::Char:
        switch (key.Code) {
          case 13:
            return true;
          case 8:
            Moved = true;
            if (Cursor > 0) {
              --Cursor;
              Erase(Cursor);
              Redraw();
            }
            return false;
          case 27:
            Line.clear();
            Cursor = 0;
            Moved = false;
            Redraw();
            return false;
          default:
            Type(static_cast<char>(key.Code));
            return false;
        }
      case KeyName::Delete:
        Moved = true;
        if (Cursor < Line.size()) Erase(Cursor);
        Redraw();
        return false;
      case KeyName::Home:
        Moved = true;
        Cursor = 0;
        PlaceCursor();
        return false;
      case KeyName::End:
        Moved = true;
        Cursor = Line.size();
        PlaceCursor();
        return false;
      case KeyName::Left:
        Moved = true;
        if (Cursor > 0) --Cursor;
        PlaceCursor();
        return false;
      case KeyName::Right:
        Moved = true;
        if (Cursor < Line.size()) ++Cursor;
        PlaceCursor();
        return false;
      case KeyName::Insert:
        Moved = true;
        SetInsertMode(!InsertMode);
        return false;
      case KeyName::Up:
        Recall(-1);
        return false;
      case KeyName::Down:
        Recall(+1);
        return false;
      default:
        return false;  // PgUp, PgDn and every other extended key
    }
  }
};

void SetLine(drvbench::Bench& bench, const std::string& typed) {
  ShellState& shell = bench.Shell;
  shell.TypedLine = typed.substr(0, kLineLimit);
  shell.CommandLine = console::UpperLine(typed);
  shell.InputLength = static_cast<int16_t>(shell.CommandLine.size());
  shell.FirstChar = shell.CommandLine.empty() ? 0 : shell.CommandLine[0];
  shell.ExitRequested = shell.CommandLine == "EXIT" || shell.CommandLine == "E";
}

}  // namespace

void StoreInHistory(drvbench::Bench& bench, const std::string& line) {
  ShellState& shell = bench.Shell;
  if (!line.empty()) {
    int previous = shell.HistoryNext == 1 ? (shell.HistoryCount == 0 ? 1 : shell.HistoryCount) : shell.HistoryNext - 1;
    if (line != shell.History[previous]) {
      shell.History[shell.HistoryNext] = line;
      shell.HistoryNext = static_cast<int16_t>(shell.HistoryNext == kHistorySlots ? 1 : shell.HistoryNext + 1);
      if (shell.HistoryCount < kHistorySlots) ++shell.HistoryCount;
    }
  }
  shell.HistoryCursor = shell.HistoryNext;
}

int16_t EditLine(drvbench::Bench& bench) {
  bench.Shell.ExitRequested = false;
  if (!bench.Terminal.InputIsKeyboard()) {
    std::string typed;
    std::fflush(stdout);
    if (!console::ReadStdinLine(bench, typed)) {
      // The input has run out: nothing more will be typed, so the program ends.
      bench.Shell.InputEnded = true;
      EndProgram(bench);
    }
    SetLine(bench, typed);
    return bench.Shell.InputLength;
  }
  Editor editor(bench);
  for (;;) {
    std::optional<Key> key = bench.Terminal.ReadKey();
    if (!key) EndProgram(bench);  // the terminal went away
    if (editor.Handle(*key)) break;
  }
  std::string typed = editor.Line;
  SetLine(bench, typed);
  StoreInHistory(bench, bench.Shell.TypedLine);
  editor.SetInsertMode(false);
  console::ConsoleNewLine(bench);
  return bench.Shell.InputLength;
}

}  // namespace shell
