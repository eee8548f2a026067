#include "maint/internal_commands.h"

#include <string>

#include "bench.h"
#include "console/output.h"
#include "protocol/internal_words.h"
#include "target/report.h"
#include "transport/builders.h"

namespace maint {

bool InternalCommandStep(drvbench::Bench& bench, uint16_t word, uint16_t replyLength) {
  transport::BuildInternalCommand(bench, bench.Target.Lun, word, replyLength);
  if (bench.Transport.CommandFailed) {
    target::ReportFailure(bench);
    return false;
  }
  const uint8_t status = bench.DataBuffer[0];
  if (status != protocol::kInternalStatusDone) {
    console::ReportMessage(bench, "");
    console::ReportMessage(bench, "Bad status = " + std::to_string(status));
    bench.Transport.CommandFailed = true;
    return false;
  }
  return true;
}

uint8_t ReplyByte(const drvbench::Bench& bench) { return bench.DataBuffer[2]; }

std::optional<uint16_t> PcaSelectWord(const target::ModelClass& model) {
  if (model.Is('E') || model.Is('G')) return protocol::kSelectHdaHighWord;
  if (model.Is('F') || model.Is('H')) return protocol::kSelectPcaWord;
  return std::nullopt;
}

uint16_t HdaSelectWord(int32_t address) {
  return address <= 255 ? protocol::kSelectHdaLowWord : protocol::kSelectHdaHighWord;
}

}  // namespace maint
