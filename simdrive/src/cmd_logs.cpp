// ACCESS LOG (F2h), vendor unique: returns the drive's counters and error logs,
// with error addresses as blocks or, with the select flag, as physical
// cylinder, head and sector; the clear flag empties the logs afterwards.
#include "bytes.h"
#include "commands.h"
#include "protocol/access_log.h"

namespace simdrive {

void AccessLog(Target& t, Request& rq) {
  const bool clear = rq.Cdb[1] & protocol::kAccessLogClear;
  const bool physical = rq.Cdb[1] & protocol::kAccessLogPhysical;
  const uint64_t allocation = GetBe16(rq.Cdb, 7);
  if (allocation > 0) {
    FlushLogs(t);
    SendData(rq, EncodeAccessLog(t, physical), allocation);
  }
  if (clear) ClearLogs(t);
}

}  // namespace simdrive
