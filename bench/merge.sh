#!/usr/bin/env bash
# Speed of quorvel-merge against plain tools moving the same data, in the page cache: two
# captures of one tape (each damaging other blocks of one frame in a hundred, so that those
# frames are rebuilt), merged into a new file; against dd bs=1M reading both captures plus dd
# bs=1M writing a new file of the output's size into the same folder, without and with
# conv=fsync (the merge flushes its output to the disk before it takes its name, which the
# plain dd does not wait for). Run in turn; prints the medians, their ratios, and the merger's
# peak memory.
# KIND=frozen or KIND=still gives every frame of the tape one timecode (the sample's pictures
# in turn, or its first picture alone), against the timecode counting on (KIND=tape, the
# default): the alignment must stay as cheap. KIND=untimed gives no frame a timecode, each its
# own picture, the second capture without one frame in a thousand: aligned by pictures alone.
# 2198 MB is 16000 frames.
# Usage: [KIND=tape|frozen|still|untimed] bench/merge.sh [BUILD_DIR] [MEGABYTES_PER_CAPTURE] [RUNS]
#        [WORK_DIR]
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
megabytes=${2:-2048}
runs=${3:-5}
merger="$build/cli/quorvel-merge"
make="$build/bench/quorvel_make_bench_file"
[ -x "$merger" ] && [ -x "$make" ] || { echo "build first: cmake --build $build" >&2; exit 2; }
work=$(mktemp -d "${4:-${TMPDIR:-/tmp}}/quorvel-merge-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT

seconds() {  # wall time of a command, in seconds
  local start end
  start=$(date +%s.%N)
  "$@" >/dev/null 2>&1 || true  # the merger exits 1 when damage is left
  end=$(date +%s.%N)
  awk -v a="$start" -v b="$end" 'BEGIN {print b - a}'
}
median() { sort -g | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }

kind=${KIND:-tape}
"$make" "$kind-a" "$root/tests/data/pal.dv" "$megabytes" "$work/a.dv"
"$make" "$kind-b" "$root/tests/data/pal.dv" "$megabytes" "$work/b.dv"
sync "$work/a.dv" "$work/b.dv"
cat "$work/a.dv" "$work/b.dv" >/dev/null  # into the page cache
merge() { "$merger" --quiet -o "$work/out.dv" "$work/a.dv" "$work/b.dv"; }
merge >/dev/null || true
out_mb=$(($(stat -c %s "$work/out.dv") >> 20))
rm -f "$work/out.dv"
plain() {  # [conv=fsync]
  dd if="$work/a.dv" of=/dev/null bs=1M
  dd if="$work/b.dv" of=/dev/null bs=1M
  dd if=/dev/zero of="$work/plain.out" bs=1M count="$out_mb" "$@"
}
ratio() { awk -v a="$1" -v b="$2" 'BEGIN {printf "%.2f", a / b}'; }

plain_t=() fsync_t=() merge_t=()
for ((i = 0; i < runs; i++)); do
  plain_t+=("$(seconds plain)")
  rm -f "$work/plain.out"
  sync  # no writeback of one run's output while the next is timed
  merge_t+=("$(seconds merge)")
  rm -f "$work/out.dv"
  sync
  fsync_t+=("$(seconds plain conv=fsync)")
  rm -f "$work/plain.out"
  sync
done
plain_m=$(printf '%s\n' "${plain_t[@]}" | median)
fsync_m=$(printf '%s\n' "${fsync_t[@]}" | median)
merge_m=$(printf '%s\n' "${merge_t[@]}" | median)
echo "$kind: output $out_mb MB"
printf '%-12s %9s %9s %9s %11s %11s\n' captures_MB plain_s fsync_s merge_s merge/plain \
  merge/fsync
printf '%-12s %9.3f %9.3f %9.3f %11s %11s\n' "2x$megabytes" "$plain_m" "$fsync_m" "$merge_m" \
  "$(ratio "$merge_m" "$plain_m")" "$(ratio "$merge_m" "$fsync_m")"
if [ -x /usr/bin/time ]; then
  peak=$({ /usr/bin/time -f %M "$merger" --quiet -o "$work/out.dv" "$work/a.dv" "$work/b.dv" \
           2>&1 >/dev/null || true; } | tail -1)
  echo "peak resident memory, two ${megabytes} MB captures: $peak kB"
fi
