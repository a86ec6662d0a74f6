#!/usr/bin/env bash
# Throughput of quorvel-check against a plain sequential read (dd bs=1M) of the same file in
# the page cache, run alternately; prints the medians and the ratio (check speed / dd speed),
# and the checker's peak memory when /usr/bin/time is there.
# Usage: bench/throughput.sh [BUILD_DIR] [MEGABYTES] [RUNS]
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
megabytes=${2:-1024}
runs=${3:-5}
check="$build/cli/quorvel-check"
make="$build/bench/quorvel_make_bench_file"
[ -x "$check" ] && [ -x "$make" ] || { echo "build first: cmake --build $build" >&2; exit 2; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

seconds() {  # runs a command, prints its wall time in seconds
  local start end
  start=$(date +%s.%N)
  "$@" >/dev/null 2>&1 || true  # the checker exits 1 on damage
  end=$(date +%s.%N)
  awk -v a="$start" -v b="$end" 'BEGIN {print b - a}'
}
median() { sort -g | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }

printf '%-8s %10s %10s %10s %8s %12s\n' file MB dd_s check_s ratio peak_rss_kB
for kind in dv gapped random; do
  file="$work/$kind.bin"
  "$make" "$kind" "$root/tests/data/pal.dv" "$megabytes" "$file"
  cat "$file" >/dev/null  # into the page cache
  dd_times=() check_times=()
  for ((i = 0; i < runs; i++)); do
    dd_times+=("$(seconds dd if="$file" of=/dev/null bs=1M)")
    check_times+=("$(seconds "$check" --quiet --log-dir "$work" "$file")")
  done
  dd_med=$(printf '%s\n' "${dd_times[@]}" | median)
  check_med=$(printf '%s\n' "${check_times[@]}" | median)
  rss=-
  if [ -x /usr/bin/time ]; then
    rss=$({ /usr/bin/time -f %M "$check" --quiet --log-dir "$work" "$file" 2>&1 >/dev/null || true; } |
      tail -1)
  fi
  size_mb=$(( $(stat -c %s "$file") >> 20 ))
  printf '%-8s %10s %10.3f %10.3f %8.2f %12s\n' "$kind" "$size_mb" "$dd_med" "$check_med" \
    "$(awk -v a="$dd_med" -v b="$check_med" 'BEGIN {print a / b}')" "$rss"
  rm -f "$file" "$work"/quorvel*.log
done
