/*
 * Formats requests and their data bytes as lines of text and appends such lines to a trace file.
 * The formatters only build strings; TraceFile adds the newline and flushes. Open has to succeed
 * before Write does anything, and the first write failure is kept until TakeFailure hands it over.
 */
#include "scsimgr/trace.h"

#include <cerrno>
#include <cstring>

namespace scsimgr {

namespace {

// The space goes before each byte, so the result follows a word directly; 4Ah adds " 4A" and an
// empty span adds nothing.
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
  std::string line = "HA " + std::to_string(r.Adapter) + " ID " + std::to_string(r.Id) + " LUN " +
                     std::to_string(r.Lun);
  if (r.Slot) line += " SLOT " + std::to_string(*r.Slot);
  if (r.Reset) {
    line += " RESET";
  } else {
    line += " CDB";
    AppendHexBytes(line, r.Cdb);
    line += " DIR " + std::to_string(static_cast<int>(r.Phase)) + " LEN " + std::to_string(r.Length);
  }
  line += " ->";
  // No status exists yet when the request is only going out, so the status fields are not read.
  if (r.Issued) return line + " SENT";
  AppendHexField(line, "REQ", r.RequestStatus);
  AppendHexField(line, "HA", r.HostStatus);
  AppendHexField(line, "TGT", r.TargetStatus);
  if (!r.Sense.empty()) {
    line += " SENSE";
    AppendHexBytes(line, r.Sense);
  }
  if (r.Ms) line += " MS " + std::to_string(*r.Ms);
  return line;
}

std::string TraceDataLine(std::string_view tag, std::span<const uint8_t> bytes) {
  std::string line(tag);
  AppendHexBytes(line, bytes);
  return line;
}

bool TraceFile::Open(const std::string& path, std::string& error) {
  File_ = platform::Stream::Open(path, "a");  // not inherited by programs run through the shell
  if (!File_) {
    error = "DRVBENCH_TRACE: cannot open " + path + ": " + std::strerror(errno);
    return false;
  }
  Path_ = path;
  return true;
}

void TraceFile::Write(const std::string& line) {
  if (!File_) return;
  // Cleared so that a value left by an earlier call is not reported as the cause.
  errno = 0;
  bool written = std::fputs(line.c_str(), File_.Get()) >= 0 && std::fputc('\n', File_.Get()) != EOF;
  // The flush stands first in the && so that it runs even when writing the line failed.
  written = std::fflush(File_.Get()) == 0 && written;
  // Failed_ is never reset: later lines are still tried, but no second message is made, even after
  // the first was taken.
  if (written || Failed_) return;
  Failed_ = true;
  Failure_ = "drvbench: DRVBENCH_TRACE: cannot write " + Path_ + ": " +
             (errno != 0 ? std::strerror(errno) : "write error") + " (the lines of the requests are lost)";
  std::clearerr(File_.Get());
}

}  // namespace scsimgr
