#!/usr/bin/env bash
# The longer fuzz run: every target of a fuzzing build at once, each for SECONDS,
# from its seeds and what earlier long runs found (BUILD/tests/fuzz/long-run/
# corpus-<surface>; the short runs of ctest keep theirs apart),
# then one line per target: executions, coverage, corpus, and findings (the
# BUILD/tests/fuzz/finding-<surface>-* files libFuzzer left: crashes, leaks,
# time-outs, memory exhaustion).
#
#   tests/fuzz/long_run.sh BUILD SECONDS [TARGET...]
#
# BUILD is a build directory configured with -DDRVBENCH_FUZZ=ON and clang.
set -uo pipefail
build="$(cd "$1" && pwd)/tests/fuzz"
seconds="$2"
shift 2
here="$(cd "$(dirname "$0")" && pwd)"
logs="$build/long-run"
mkdir -p "$logs"

targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  for source in "$here"/fuzz_*.cpp; do
    name="$(basename "$source" .cpp)"
    targets+=("${name#fuzz_}")
  done
fi

for surface in "${targets[@]}"; do
  dict=()
  [ -f "$here/$surface.dict" ] && dict=("-dict=$here/$surface.dict")
  mkdir -p "$logs/corpus-$surface"
  "$build/fuzz_$surface" -max_total_time="$seconds" -timeout=10 -print_final_stats=1 "${dict[@]}" \
    -artifact_prefix="$build/finding-$surface-" "$logs/corpus-$surface" "$here/corpus/$surface" \
    >"$logs/$surface.log" 2>&1 &
done
wait

printf '%-12s %12s %8s %8s %9s\n' target executions cov corpus findings
for surface in "${targets[@]}"; do
  log="$logs/$surface.log"
  runs="$(sed -n 's/^stat::number_of_executed_units: *//p' "$log")"
  cov="$(grep -o 'cov: [0-9]*' "$log" | tail -1 | cut -d' ' -f2)"
  corpus="$(ls "$logs/corpus-$surface" | wc -l)"
  found="$(ls "$build" | grep -c "^finding-$surface-")"
  printf '%-12s %12s %8s %8s %9s\n' "$surface" "${runs:-?}" "${cov:-?}" "$corpus" "$found"
done
