#!/usr/bin/env bash
# Times the check of one ~1 GB DV file (tests/data/pal.dv repeated) through the window and
# through quorvel-check, several times each, alternating, with the file in the page cache.
# Usage: scripts/bench-window.sh [BUILD_DIR] [ROUNDS]
# The window runs on an Xvfb display (xvfb-run) so that its repaints are real; set
# QT_QPA_PLATFORM=offscreen to time it without a display server.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${1:-$here/build-bench}
rounds=${2:-5}
"$here/scripts/setup.sh"
cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" -j"$(nproc)" --target quorvel-check quorvel-drop-bench >/dev/null

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
clip="$work/clip.dv"
# 1865 copies of the 4 frames: 7460 frames, 1 074 240 000 bytes.
for _ in $(seq 1865); do cat "$here/tests/data/pal.dv"; done >"$clip"
cat "$clip" >/dev/null

window=("$build/ui/quorvel-drop-bench" "$work" "$clip")
if [ -z "${QT_QPA_PLATFORM:-}" ]; then
  window=(xvfb-run -a -s "-screen 0 1280x1024x24" "${window[@]}")
fi

cli_times=()
window_times=()
for _ in $(seq "$rounds"); do
  start=$(date +%s%N)
  "$build/cli/quorvel-check" --quiet --log-dir "$work" "$clip" >/dev/null
  end=$(date +%s%N)
  cli_times+=("$(awk -v ns=$((end - start)) 'BEGIN {printf "%.3f", ns / 1e9}')")
  window_times+=("$("${window[@]}" | cut -d' ' -f1)")
  rm -f "$work"/*.log
done

median() { printf '%s\n' "$@" | sort -n | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }
cli=$(median "${cli_times[@]}")
win=$(median "${window_times[@]}")
echo "quorvel-check (whole process), s: ${cli_times[*]}"
echo "window (drop to summary), s:      ${window_times[*]}"
echo "median: command line $cli s, window $win s, window / command line $(awk -v w="$win" -v c="$cli" 'BEGIN {printf "%.3f", w / c}')"
