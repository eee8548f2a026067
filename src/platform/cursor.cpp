/*
 * Writes ANSI cursor sequences to buffered stdout; zero rows are skipped because terminals
 * commonly take 0 as 1.
 */
#include "platform/cursor.h"

#include <cstdio>

namespace platform {

void CursorUp(const Terminal& terminal, int rows) {
  if (terminal.ScreenIsTerminal() && rows > 0) std::fprintf(stdout, "\x1b[%dA", rows);
}

void CursorDown(const Terminal& terminal, int rows) {
  if (terminal.ScreenIsTerminal() && rows > 0) std::fprintf(stdout, "\x1b[%dB", rows);
}

}  // namespace platform
