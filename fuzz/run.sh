#!/usr/bin/env bash
# Builds the fuzz targets and runs each in turn for a bounded time, from the seeds and the
# corpus earlier runs in the same build folder kept. A finding stops the script with the
# crashing input saved in BUILD_DIR/findings/<target>/.
# Usage: fuzz/run.sh [SECONDS_PER_TARGET] [BUILD_DIR] [-- more libFuzzer options]
#   FUZZ_TARGETS="analysis_fuzzer ..." runs only those.
#   FUZZ_JOBS=N runs N processes of each target at once (default 1), one per core.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
seconds=${1:-60}
build=${2:-build-fuzz}
jobs=${FUZZ_JOBS:-1}
if ! [[ $jobs =~ ^[1-9][0-9]*$ ]]; then
  echo "FUZZ_JOBS must be a number of processes: $jobs" >&2
  exit 2
fi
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
  echo "== $target: ${seconds}s, $jobs process(es)"
  # The processes share the corpus folder: each takes up what the others add to it.
  pids=() logs=()
  for ((job = 1; job <= jobs; job++)); do
    logs+=("$build/findings/$target.$job.log")
    "$build/$target" "$build/corpus/$target" "$build/seeds/$target" \
      -max_total_time="$seconds" -max_len="${max_len[$target]}" -timeout=30 -rss_limit_mb=4096 \
      -print_final_stats=1 -artifact_prefix="$build/findings/$target/" "$@" \
      >"${logs[-1]}" 2>&1 &
    pids+=($!)
  done
  failed=()
  for i in "${!pids[@]}"; do wait "${pids[i]}" || failed+=("${logs[i]}"); done
  summary="^(#[0-9]+[[:space:]]+(DONE|INITED)|stat::|SUMMARY|.*broken:|.*ERROR)"
  for log in "${logs[@]}"; do grep -E "$summary" "$log" || true; done
  awk '/^stat::number_of_executed_units:/ { n += $2 } END { print "executions in all: " n + 0 }' \
    "${logs[@]}"
  if ((${#failed[@]} > 0)); then
    for log in "${failed[@]}"; do tail -n 60 "$log"; done
    echo "$target found a fault; the input is in $build/findings/$target/"
    exit 1
  fi
done
