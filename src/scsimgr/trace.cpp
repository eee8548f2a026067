/*
 * Formats requests as text lines and appends them to a file that is flushed after each line.
 * TraceLine and TraceDataLine only build strings and share the hexadecimal helpers; TraceFile owns
 * the stream, and Write does nothing while it is not open. A failed write is not returned to the
 * caller but kept as a message for TakeFailure.
 */
#include "scsimgr/trace.h"

#include <cerrno>
#include <cstring>

namespace scsimgr {

namespace {

// Puts the blank before each byte, so labels end without one and an empty span adds nothing.
void AppendHexBytes(std::string& out, std::span<const uint8_t> bytes) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  for (uint8_t b : bytes) {
    out += ' ';
    out += kDigits[b >> 4];
    out += kDigits[b & 0x0F];
  }
}

void AppendHexField(std::string& out, const char* name, uint8_t value) {
  out += ' ';
  out += name;
  AppendHexBytes(out, std::span<const uint8_t>(&value, 1));
}

}  // namespace

std::string TraceLine(const TraceRecord& r) {
  std::string line = "HA " + std::to_string(r.adapter) + " ID " + std::to_string(r.id) + " LUN " +
                     std::to_string(r.lun);
  if (r.slot) line += " SLOT " + std::to_string(*r.slot);
  if (r.reset) {
    line += " RESET";
  } else {
    line += " CDB";
    AppendHexBytes(line, r.cdb);
    line += " DIR " + std::to_string(static_cast<int>(r.phase)) + " LEN " + std::to_string(r.length);
  }
  line += " ->";
  if (r.issued) return line + " SENT";
  AppendHexField(line, "REQ", r.requestStatus);
  AppendHexField(line, "HA", r.hostStatus);
  AppendHexField(line, "TGT", r.targetStatus);
  if (!r.sense.empty()) {
    line += " SENSE";
    AppendHexBytes(line, r.sense);
  }
  if (r.ms) line += " MS " + std::to_string(*r.ms);
  return line;
}

std::string TraceDataLine(std::string_view tag, std::span<const uint8_t> bytes) {
  std::string line(tag);
  AppendHexBytes(line, bytes);
  return line;
}

bool TraceFile::Open(const std::string& path, std::string& error) {
  file_ = platform::Stream::Open(path, "a");  // not inherited by programs run through the shell
  if (!file_) {
    error = "DRVBENCH_TRACE: cannot open " + path + ": " + std::strerror(errno);
    return false;
  }
  path_ = path;
  return true;
}

void TraceFile::Write(const std::string& line) {
  if (!file_) return;
  // Keeps an errno left by an earlier call out of the failure message.
  errno = 0;
  bool written = std::fputs(line.c_str(), file_.get()) >= 0 && std::fputc('\n', file_.get()) != EOF;
  // The flush comes first in the condition so that it runs even after a failed put.
  written = std::fflush(file_.get()) == 0 && written;
  // failed_ stays set after TakeFailure, so later failures are not reported again.
  if (written || failed_) return;
  failed_ = true;
  failure_ = "drvbench: DRVBENCH_TRACE: cannot write " + path_ + ": " +
             (errno != 0 ? std::strerror(errno) : "write error") + " (the lines of the requests are lost)";
  std::clearerr(file_.get());
}

}  // namespace scsimgr
