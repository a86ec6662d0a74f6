#!/usr/bin/env bash
# Speed of quorvel-check --frames, the whole check of a capture with a PNG of every damaged frame,
# against ffmpeg drawing the same pictures from a file holding just those frames:
#   ffmpeg -i ONLY.dv -c:v copy -bsf:v dv_error_marker -f rawvideo - | ffmpeg -f dv -i - DIR/%06d.png
# The capture (make_bench_file's dv kind, 2200 MB) has one damaged frame in EVERY (153: 105
# frames); both in the page cache. Run alternately; prints the medians and their ratio, and the
# check alone without --frames for scale. Leaves the capture, ONLY.dv and the commands in
# WORK_DIR when KEEP=1.
# Usage: [EVERY=N] bench/frames.sh [BUILD_DIR] [MEGABYTES] [RUNS] [WORK_DIR]
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
megabytes=${2:-2200}
every=${EVERY:-153}
runs=${3:-5}
checker="$build/cli/quorvel-check"
make="$build/bench/quorvel_make_bench_file"
[ -x "$checker" ] && [ -x "$make" ] || { echo "build first: cmake --build $build" >&2; exit 2; }
command -v ffmpeg >/dev/null || { echo "ffmpeg is needed to compare with" >&2; exit 2; }
work=$(mktemp -d "${4:-${TMPDIR:-/tmp}}/quorvel-frames-bench.XXXXXX")
[[ ${KEEP:-0} == 1 ]] || trap 'rm -rf "$work"' EXIT

source "$root/bench/timing.sh"

"$make" dv "$root/tests/data/pal.dv" "$megabytes" "$work/capture.dv" "$every"
frames=$(($(stat -c %s "$work/capture.dv") / 144000))
# The damaged frames (n % EVERY == 7, as make_bench_file damages them) alone.
for ((n = 7 % every; n < frames; n += every)); do
  dd if="$work/capture.dv" bs=144000 skip="$n" count=1 status=none
done >"$work/ONLY.dv"
damaged=$(($(stat -c %s "$work/ONLY.dv") / 144000))
cat "$work/capture.dv" "$work/ONLY.dv" >/dev/null  # into the page cache
mkdir "$work/ours" "$work/theirs"

ours() { "$checker" --quiet --log-dir "$work" --frames "$work/ours" "$work/capture.dv"; }
check_only() { "$checker" --quiet --log-dir "$work" "$work/capture.dv"; }
theirs() {
  ffmpeg -v error -i "$work/ONLY.dv" -c:v copy -bsf:v dv_error_marker -f rawvideo - |
    ffmpeg -v error -f dv -i - "$work/theirs/%06d.png"
}
clean() { rm -f "$work"/ours/* "$work"/theirs/* "$work"/*.log; }

ours_t=() theirs_t=() check_t=()
for ((i = 0; i < runs; i++)); do
  theirs_t+=("$(seconds theirs)"); clean
  ours_t+=("$(seconds ours)"); clean
  check_t+=("$(seconds check_only)"); clean
done
ours_m=$(printf '%s\n' "${ours_t[@]}" | median)
theirs_m=$(printf '%s\n' "${theirs_t[@]}" | median)
check_m=$(printf '%s\n' "${check_t[@]}" | median)
printf '%-10s %-8s %9s %9s %9s %9s\n' capture_MB damaged ffmpeg_s frames_s ratio check_s
printf '%-10s %-8s %9.3f %9.3f %9s %9.3f\n' "$megabytes" "$damaged" "$theirs_m" "$ours_m" \
  "$(ratio "$ours_m" "$theirs_m")" "$check_m"
