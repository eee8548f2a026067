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
  drvbench::Bench& bench;
  std::string line;
  size_t cursor = 0;
  std::string onScreen;     // plain screen: the characters shown after the prompt
  size_t screenCursor = 0;  // plain screen: the index the cursor stands at
  bool insertMode = false;
  bool moved = false;
  // Characters that fit: the line limit, or fewer when the screen line ends first.
  // Typing past the right edge is refused with a beep rather than wrapped, so every
  // character of the line stays on the prompt's screen line.
  size_t limit;

  explicit Editor(drvbench::Bench& b)
      : bench(b),
        limit(std::min<size_t>(kLineLimit,
                               static_cast<size_t>(std::max(1, b.terminal.Width() - b.shell.PromptColumn + 1)))) {}

  int Column(size_t index) const { return bench.shell.PromptColumn + static_cast<int>(index); }

  bool Plain() const { return !bench.terminal.ScreenIsTerminal(); }

  // Plain screen: the cursor to the character at index.
  void MoveOnScreen(size_t index) {
    if (index < screenCursor) {
      console::ConsoleBackspaces(bench, screenCursor - index);
    } else {
      console::ConsoleWrite(bench, std::string_view(onScreen).substr(screenCursor, index - screenCursor));
    }
    screenCursor = index;
  }

  void PlaceCursor() {
    if (Plain()) {
      MoveOnScreen(cursor);
    } else {
      bench.terminal.MoveToColumn(Column(cursor));
    }
  }

  // Writes a character where the cursor stands, which moves on.
  void Echo(char c) {
    console::ConsoleWrite(bench, std::string(1, Shown(c)));
    if (screenCursor == onScreen.size()) onScreen.push_back(Shown(c));
    else onScreen[screenCursor] = Shown(c);
    ++screenCursor;
  }

  void Redraw() {
    std::string shown = line;
    std::transform(shown.begin(), shown.end(), shown.begin(), Shown);
    if (!Plain()) {
      bench.terminal.MoveToColumn(bench.shell.PromptColumn);
      bench.terminal.ClearToEndOfLine();
      console::ConsoleWrite(bench, shown);
      PlaceCursor();
      return;
    }
    // From the first character that changed: the new text, blanks over what is left.
    const size_t first = std::mismatch(shown.begin(), shown.end(), onScreen.begin(), onScreen.end()).first - shown.begin();
    MoveOnScreen(first);
    const size_t blanks = onScreen.size() > shown.size() ? onScreen.size() - shown.size() : 0;
    console::ConsoleWrite(bench, shown.substr(first) + std::string(blanks, ' '));
    onScreen = shown + std::string(blanks, ' ');
    screenCursor = onScreen.size();
    MoveOnScreen(cursor);
    onScreen = shown;
  }

  void Type(char c) {
    if (insertMode) {
      if (line.size() >= limit && cursor >= limit) {
        bench.terminal.Beep();
        return;
      }
      line.insert(cursor, 1, c);
      if (line.size() > limit) line.resize(limit);
      ++cursor;
      Redraw();
      return;
    }
    if (cursor >= limit) {
      bench.terminal.Beep();
      return;
    }
    if (cursor == line.size()) {
      line.push_back(c);
    } else {
      line[cursor] = c;
    }
    ++cursor;
    Echo(c);
  }

  void Erase(size_t index) {
    line.erase(index, 1);
    if (line.empty()) moved = false;
  }

  void Recall(int step) {
    ShellState& shell = bench.shell;
    if (shell.HistoryCount == 0 || (moved && !line.empty())) return;
    shell.HistoryCursor = static_cast<int16_t>(shell.HistoryCursor + step);
    if (shell.HistoryCursor < 1) shell.HistoryCursor = shell.HistoryCount;
    if (shell.HistoryCursor > shell.HistoryCount) shell.HistoryCursor = 1;
    line = shell.History[shell.HistoryCursor].substr(0, limit);  // as it was typed
    cursor = line.size();
    Redraw();
  }

  void SetInsertMode(bool on) {
    insertMode = on;
    bench.terminal.SetCursorShape(on ? platform::CursorShape::Block : platform::CursorShape::Underline);
  }

  // Returns true when the key ended the line.
  bool Handle(const Key& key) {
    switch (key.name) {
      case KeyName::Char:
        switch (key.code) {
          case 13:
            return true;
          case 8:
            moved = true;
            if (cursor > 0) {
              --cursor;
              Erase(cursor);
              Redraw();
            }
            return false;
          case 27:
            line.clear();
            cursor = 0;
            moved = false;
            Redraw();
            return false;
          default:
            Type(static_cast<char>(key.code));
            return false;
        }
      case KeyName::Delete:
        moved = true;
        if (cursor < line.size()) Erase(cursor);
        Redraw();
        return false;
      case KeyName::Home:
        moved = true;
        cursor = 0;
        PlaceCursor();
        return false;
      case KeyName::End:
        moved = true;
        cursor = line.size();
        PlaceCursor();
        return false;
      case KeyName::Left:
        moved = true;
        if (cursor > 0) --cursor;
        PlaceCursor();
        return false;
      case KeyName::Right:
        moved = true;
        if (cursor < line.size()) ++cursor;
        PlaceCursor();
        return false;
      case KeyName::Insert:
        moved = true;
        SetInsertMode(!insertMode);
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
  ShellState& shell = bench.shell;
  shell.TypedLine = typed.substr(0, kLineLimit);
  shell.CommandLine = console::UpperLine(typed);
  shell.InputLength = static_cast<int16_t>(shell.CommandLine.size());
  shell.FirstChar = shell.CommandLine.empty() ? 0 : shell.CommandLine[0];
  shell.ExitRequested = shell.CommandLine == "EXIT" || shell.CommandLine == "E";
}

}  // namespace

void StoreInHistory(drvbench::Bench& bench, const std::string& line) {
  ShellState& shell = bench.shell;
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
  bench.shell.ExitRequested = false;
  if (!bench.terminal.InputIsKeyboard()) {
    std::string typed;
    std::fflush(stdout);
    if (!console::ReadStdinLine(bench, typed)) {
      // The input has run out: nothing more will be typed, so the program ends.
      bench.shell.InputEnded = true;
      EndProgram(bench);
    }
    SetLine(bench, typed);
    return bench.shell.InputLength;
  }
  Editor editor(bench);
  for (;;) {
    std::optional<Key> key = bench.terminal.ReadKey();
    if (!key) EndProgram(bench);  // the terminal went away
    if (editor.Handle(*key)) break;
  }
  std::string typed = editor.line;
  SetLine(bench, typed);
  StoreInHistory(bench, bench.shell.TypedLine);
  editor.SetInsertMode(false);
  console::ConsoleNewLine(bench);
  return bench.shell.InputLength;
}

}  // namespace shell
