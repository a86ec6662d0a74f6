#!/usr/bin/env bash
# Speed of quorvel-split against plain tools moving the same data, in the page cache. The
# capture: three recordings of one third of its size each, their timecode each starting at
# 00:00:00:00 (cut with --at tc_jump). Raw DV pieces against dd bs=1M reading the capture plus
# dd bs=1M writing a file of its size into the same folder (and against the same with the write
# flushed, conv=fsync, as every piece is before it takes its name); MOV and Matroska pieces against
# ffmpeg -i PIECE.dv -map 0 -c copy writing the same pieces from the raw ones. Run alternately;
# prints the medians and their ratios.
# Usage: bench/split.sh [BUILD_DIR] [MEGABYTES] [RUNS] [WORK_DIR]
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
megabytes=${2:-2048}
runs=${3:-5}
splitter="$build/cli/quorvel-split"
make="$build/bench/quorvel_make_bench_file"
[ -x "$splitter" ] && [ -x "$make" ] || { echo "build first: cmake --build $build" >&2; exit 2; }
work=$(mktemp -d "${4:-${TMPDIR:-/tmp}}/quorvel-split-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT

source "$root/bench/timing.sh"

for k in 1 2 3; do
  "$make" tape-a "$root/tests/data/pal.dv" $((megabytes / 3)) "$work/rec$k.dv"
done
cat "$work/rec1.dv" "$work/rec2.dv" "$work/rec3.dv" >"$work/capture.dv"
rm -f "$work"/rec?.dv
size_mb=$(($(stat -c %s "$work/capture.dv") >> 20))
sync "$work/capture.dv"
cat "$work/capture.dv" >/dev/null  # into the page cache
mkdir "$work/out"

split_to() { "$splitter" --quiet --at tc_jump --to "$1" -o "$work/out" "$work/capture.dv"; }
plain() {
  dd if="$work/capture.dv" of=/dev/null bs=1M
  dd if=/dev/zero of="$work/plain.out" bs=1M count="$size_mb"
}
ffmpeg_to() {  # the raw pieces, each rewrapped by ffmpeg
  for piece in "$work"/raw/*.dv; do
    ffmpeg -v error -y -i "$piece" -map 0 -c copy "$work/out/$(basename "$piece" .dv).$1"
  done
}
plain_flushed() {
  dd if="$work/capture.dv" of=/dev/null bs=1M
  dd if=/dev/zero of="$work/plain.out" bs=1M count="$size_mb" conv=fsync
}
clean() { rm -f "$work/out"/* "$work/plain.out"; sync; }

plain_t=() flushed_t=() raw_t=()
for ((i = 0; i < runs; i++)); do
  plain_t+=("$(seconds plain)"); clean
  raw_t+=("$(seconds split_to dv)"); clean
  flushed_t+=("$(seconds plain_flushed)"); clean
done
plain_m=$(printf '%s\n' "${plain_t[@]}" | median)
flushed_m=$(printf '%s\n' "${flushed_t[@]}" | median)
raw_m=$(printf '%s\n' "${raw_t[@]}" | median)
printf '%-10s %-8s %9s %9s %9s\n' capture_MB pieces other_s split_s split/other
printf '%-10s %-8s %9.3f %9.3f %9s   (other: dd read + dd write)\n' "$megabytes" dv "$plain_m" \
  "$raw_m" "$(ratio "$raw_m" "$plain_m")"
printf '%-10s %-8s %9.3f %9.3f %9s   (other: dd read + dd write conv=fsync)\n' "$megabytes" dv \
  "$flushed_m" "$raw_m" "$(ratio "$raw_m" "$flushed_m")"

if command -v ffmpeg >/dev/null && "$splitter" --help | grep -q mkv; then
  mkdir "$work/raw"
  "$splitter" --quiet --at tc_jump -o "$work/raw" "$work/capture.dv" >/dev/null
  for container in mov mkv; do
    ff_t=() ours_t=()
    for ((i = 0; i < runs; i++)); do
      ff_t+=("$(seconds ffmpeg_to "$container")"); clean
      ours_t+=("$(seconds split_to "$container")"); clean
    done
    ff_m=$(printf '%s\n' "${ff_t[@]}" | median)
    ours_m=$(printf '%s\n' "${ours_t[@]}" | median)
    printf '%-10s %-8s %9.3f %9.3f %9s   (other: ffmpeg -c copy)\n' "$megabytes" "$container" \
      "$ff_m" "$ours_m" "$(ratio "$ours_m" "$ff_m")"
  done
fi
