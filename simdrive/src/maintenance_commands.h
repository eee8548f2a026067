// The maintenance side's command handlers (see commands.h for the table they sit in).
#pragma once

#include "target.h"

namespace simdrive {

// cmd_internal.cpp: INTERNAL COMMAND (EFh), the words of the internal processor.
void InternalCommand(Target&, Request&);
// cmd_download.cpp: WRITE BUFFER, with the microcode download modes 4 and 5; the
// other modes are the buffer's own (WriteBuffer).
void WriteBufferOrDownload(Target&, Request&);

}  // namespace simdrive
