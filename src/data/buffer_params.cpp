#include "data/buffer_params.h"

#include "bench.h"
#include "console/params.h"

namespace data {

namespace {

constexpr int32_t kBufferBytes = static_cast<int32_t>(drvbench::kDataBufferSize);

bool Refuse(drvbench::Bench& bench) {
  console::ReportBadParameter(bench, bench.Shell.ParamText);
  return false;
}

}  // namespace

bool GetBufferParam(drvbench::Bench& bench, int n, int32_t& value) {
  console::GetLongParam(bench, bench.Shell.ParamText, n, value, value, ",");
  if (bench.Shell.ParseError || value < 0 || value > kBufferBytes) return Refuse(bench);
  return true;
}

bool CheckBufferRange(drvbench::Bench& bench, int32_t offset, int32_t count) {
  // Added in 64 bits so the sum cannot overflow. Offset 65535 passes with count 1 and is refused
  // with 2.
  if (int64_t{offset} + count > kBufferBytes) return Refuse(bench);
  return true;
}

}  // namespace data
