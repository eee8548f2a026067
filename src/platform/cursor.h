// Moving the cursor between rows already on the screen, for progress displays that
// rewrite rows above the cursor. Nothing is written unless the screen is a terminal.
#pragma once

#include "platform/terminal.h"

namespace platform {

void CursorUp(const Terminal& terminal, int rows);
// Down within the rows the screen already shows (it does not scroll).
void CursorDown(const Terminal& terminal, int rows);

}  // namespace platform
