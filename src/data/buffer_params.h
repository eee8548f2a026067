// Offsets and lengths in DataBuffer typed as parameters of the buffer and file
// commands. They are read as 32-bit fields and must lie in the buffer's 65536
// bytes: a value beyond it is refused, never wrapped onto the buffer's start.
#pragma once
#include <cstdint>

namespace drvbench {
struct Bench;
}

namespace data {

// Field n of ParamText (separated by ","), value holding its default, from 0 to
// the buffer size; false after "Bad parameter input", when the command does nothing.
bool GetBufferParam(drvbench::Bench& bench, int n, int32_t& value);
// Whether count bytes from offset stay inside the buffer; false after "Bad
// parameter input".
bool CheckBufferRange(drvbench::Bench& bench, int32_t offset, int32_t count);

}  // namespace data
