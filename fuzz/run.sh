#!/usr/bin/env bash
# Builds the fuzz targets and runs each in turn for a bounded time, from the seeds and the
# corpus earlier runs in the same build folder kept. A finding stops the script with the
# crashing input saved in BUILD_DIR/findings/<target>/.
# Usage: fuzz/run.sh [SECONDS_PER_TARGET] [BUILD_DIR] [-- more libFuzzer options]
#   FUZZ_TARGETS="analysis_fuzzer ..." runs only those.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
seconds=${1:-60}
build=${2:-build-fuzz}
shift $(($# < 2 ? $# : 2))
[ "${1:-}" = "--" ] && shift
fuzz/build.sh "$build"
rm -rf "$build/seeds"
fuzz/make_seed.sh "$build/seeds"

# Inputs are short programs or pieces; longer ones add nothing but time.
declare -A max_len=([analysis_fuzzer]=600 [check_run_fuzzer]=4096 [settings_fuzzer]=4096)
targets=${FUZZ_TARGETS:-analysis_fuzzer check_run_fuzzer settings_fuzzer}
for target in $targets; do
  [ -x "$build/$target" ] || continue
  mkdir -p "$build/corpus/$target" "$build/findings/$target"
  echo "== $target: ${seconds}s"
  status=0
  "$build/$target" "$build/corpus/$target" "$build/seeds/$target" \
    -max_total_time="$seconds" -max_len="${max_len[$target]}" -timeout=30 -rss_limit_mb=4096 \
    -print_final_stats=1 -artifact_prefix="$build/findings/$target/" "$@" \
    >"$build/findings/$target.log" 2>&1 || status=$?
  summary="^(#[0-9]+[[:space:]]+(DONE|INITED)|stat::|SUMMARY|.*broken:|.*ERROR)"
  grep -E "$summary" "$build/findings/$target.log" || true
  if ((status != 0)); then
    tail -n 60 "$build/findings/$target.log"
    echo "$target found a fault; the input is in $build/findings/$target/"
    exit 1
  fi
done
