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

cli_wall=() cli_cpu=() window_wall=() window_cpu=()
TIMEFORMAT='%R %U %S'
for _ in $(seq "$rounds"); do
  # bash's time: wall, user and system seconds of the whole quorvel-check process.
  read -r wall user sys < <({ time "$build/cli/quorvel-check" --quiet --log-dir "$work" "$clip" \
                                >/dev/null; } 2>&1)
  cli_wall+=("$wall")
  cli_cpu+=("$(awk -v u="$user" -v s="$sys" 'BEGIN {printf "%.3f", u + s}')")
  read -r wall cpu _ < <("${window[@]}" 2>/dev/null)
  window_wall+=("$wall")
  window_cpu+=("$cpu")
  rm -f "$work"/*.log
done

median() { printf '%s\n' "$@" | sort -n | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }
ratio() { awk -v w="$1" -v c="$2" 'BEGIN {printf "%.3f", w / c}'; }
echo "quorvel-check, whole process: wall s ${cli_wall[*]}"
echo "                              cpu s  ${cli_cpu[*]}"
echo "window, drop to summary:      wall s ${window_wall[*]}"
echo "                              cpu s  ${window_cpu[*]}"
cw=$(median "${cli_wall[@]}") cc=$(median "${cli_cpu[@]}")
ww=$(median "${window_wall[@]}") wc=$(median "${window_cpu[@]}")
echo "median wall: command line $cw s, window $ww s, window / command line $(ratio "$ww" "$cw")"
echo "median cpu:  command line $cc s, window $wc s, window / command line $(ratio "$wc" "$cc")"
