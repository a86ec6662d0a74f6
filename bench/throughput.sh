#!/usr/bin/env bash
# Throughput of quorvel-check against a plain sequential read (dd bs=1M) of the same file in
# the page cache, run alternately; prints the medians, each speed as a ratio to dd's, and the
# checker's peak memory. When ffmpeg is installed its DV demuxer is timed too, for comparison.
#   raw     the committed sample's frames repeated, one frame in a hundred damaged
#   hit     the same, each damaged frame with a block ID misread: read as a frame laid out
#   avi     the same frames in an AVI container (ffmpeg's muxer; without ffmpeg, the frames
#           with 7696 bytes of container-like data between them)
#   ntsc    ffmpeg's 525/60 DVCPRO25 sample repeated: frames the log does not check, found and
#           counted (the log's search for frames of other formats)
#   fifty   the 625/50 DVCPRO50 sample repeated: each 144000-byte channel taken as a frame
# On raw, ntsc and fifty the check with every format (--all-formats) and all three exports is
# timed too, as a ratio to dd's speed: the same on each is the aim.
#   random  pseudo-random bytes from a fixed seed: no frame, so every offset is a candidate
#   near    crafted: one offset in six passes a frame's first two blocks and fails at the third
#   deep    crafted: 26 interleaved frames in every 143920 bytes, each wrong only in its last block
# On the raw file the check with all three exports (--csv, --json, --map) is timed too, as a
# ratio to the plain check. Then peak memory on a small and a large file, which must be the
# same, plain and with the exports.
# Every file is timed in the page cache as a read of it leaves it (dropped and read back first).
# With COLD=1 (root only) the raw file is also read from the disk: the page cache dropped
# before every run of either.
# Usage: bench/throughput.sh [BUILD_DIR] [MEGABYTES] [RUNS] [LARGE_MEGABYTES]
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
megabytes=${2:-2048}
runs=${3:-5}
large=${4:-4096}
check="$build/cli/quorvel-check"
make="$build/bench/quorvel_make_bench_file"
[ -x "$check" ] && [ -x "$make" ] || { echo "build first: cmake --build $build" >&2; exit 2; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
have_ffmpeg=$(command -v ffmpeg >/dev/null && echo yes || echo no)

seconds() {  # wall time of a command, in seconds
  local start end
  start=$(date +%s.%N)
  "$@" >/dev/null 2>&1 || true  # the checker exits 1 on damage
  end=$(date +%s.%N)
  awk -v a="$start" -v b="$end" 'BEGIN {print b - a}'
}
median() { sort -g | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN {printf "%.2f", a / b}'; }
peak_kb() { { /usr/bin/time -f %M "$check" --quiet --log-dir "$work" "$@" 2>&1 >/dev/null || true; } | tail -1; }
check_file() { "$check" --quiet --log-dir "$work" "$@"; }
exports=(--csv "$work/x.csv" --json "$work/x.json" --map "$work/x.html")
check_exports() { check_file "${exports[@]}" "$1"; }
check_all() { check_file --all-formats "${exports[@]}" "$1"; }
# A sample repeated to at least the size asked for, doubling.
repeat_sample() {
  cp "$1" "$2"
  while [ "$(stat -c %s "$2")" -lt $((megabytes << 20)) ]; do
    cat "$2" "$2" >"$2.next" && mv "$2.next" "$2"
  done
}
demux() { ffmpeg -v error -i "$1" -map 0:v -c copy -f null -; }

printf '%-7s %7s %9s %9s %9s %8s %12s %13s\n' file MB dd_s check_s ffmpeg_s check_GBps \
  check_vs_dd ffmpeg_vs_dd
declare -A speed
all_lines=""
for kind in raw hit avi ntsc fifty random near deep; do
  file="$work/$kind"
  case $kind in
    raw) "$make" dv "$root/tests/data/pal.dv" "$megabytes" "$file" ;;
    hit) "$make" hit "$root/tests/data/pal.dv" "$megabytes" "$file" ;;
    avi) if [ "$have_ffmpeg" = yes ]; then
           ffmpeg -v error -f dv -i "$work/raw" -map 0 -c copy -f avi "$file"
         else
           "$make" gapped "$root/tests/data/pal.dv" "$megabytes" "$file"
         fi ;;
    ntsc) repeat_sample "$root/tests/data/ntsc.dv" "$file" ;;
    fifty) repeat_sample "$root/tests/data/dvcpro50_625.dv" "$file" ;;
    *) rm -f "$work"/{raw,hit,avi,ntsc,fifty,random,near}; "$make" $kind - "$megabytes" "$file" ;;
  esac
  sync "$file"  # no writeback while timing
  # Out of the page cache and read back in: pages written a few kB at a time stay small pages,
  # which dd reads at half the speed of the large ones read-ahead makes. Each file is then
  # timed with its pages as a read lays them out, whatever wrote it.
  dd if="$file" iflag=nocache count=0 status=none
  cat "$file" >/dev/null
  dd_t=() check_t=() ff_t=() exp_t=() all_t=()
  for ((i = 0; i < runs; i++)); do
    dd_t+=("$(seconds dd if="$file" of=/dev/null bs=1M)")
    check_t+=("$(seconds check_file "$file")")
    [ $kind = raw ] && exp_t+=("$(seconds check_exports "$file")")
    [[ $kind = raw || $kind = ntsc || $kind = fifty ]] && all_t+=("$(seconds check_all "$file")")
    [ "$have_ffmpeg" = yes ] && [[ $kind = raw || $kind = avi ]] && ff_t+=("$(seconds demux "$file")")
  done
  dd_m=$(printf '%s\n' "${dd_t[@]}" | median)
  check_m=$(printf '%s\n' "${check_t[@]}" | median)
  ff_m=- ff_r=-
  if ((${#ff_t[@]})); then
    ff_m=$(printf "%.3f" "$(printf "%s\n" "${ff_t[@]}" | median)")
    ff_r=$(ratio "$dd_m" "$ff_m")
  fi
  bytes=$(stat -c %s "$file")
  speed[$kind]=$(awk -v b="$bytes" -v t="$check_m" 'BEGIN {printf "%.2f", b / t / 1e9}')
  printf '%-7s %7d %9.3f %9.3f %9s %8s %12s %13s\n' $kind $((bytes >> 20)) "$dd_m" "$check_m" \
    "$ff_m" "${speed[$kind]}" "$(ratio "$dd_m" "$check_m")" "$ff_r"
  if ((${#all_t[@]})); then
    all_m=$(printf '%s\n' "${all_t[@]}" | median)
    all_lines+="$kind with --all-formats and the exports: $(ratio "$dd_m" "$all_m") x dd's speed"$'\n'
  fi
  if ((${#exp_t[@]})); then
    exp_m=$(printf '%s\n' "${exp_t[@]}" | median)
    exports_line="raw with --csv --json --map: $(ratio "$exp_m" "$check_m") x the plain check's time"
  fi
  rm -f "$work"/quorvel*.log
  if [ $kind = raw ] && [ "${COLD:-0}" = 1 ] && [ -w /proc/sys/vm/drop_caches ]; then
    cold() { sync; echo 3 >/proc/sys/vm/drop_caches; seconds "$@"; }
    dd_t=() check_t=()
    for ((i = 0; i < runs; i++)); do
      dd_t+=("$(cold dd if="$file" of=/dev/null bs=1M)")
      check_t+=("$(cold check_file "$file")")
    done
    dd_m=$(printf '%s\n' "${dd_t[@]}" | median)
    check_m=$(printf '%s\n' "${check_t[@]}" | median)
    printf '%-7s %7d %9.3f %9.3f %9s %8s %12s %13s\n' raw-disk $((bytes >> 20)) "$dd_m" \
      "$check_m" - - "$(ratio "$dd_m" "$check_m")" -
    cat "$file" >/dev/null
    rm -f "$work"/quorvel*.log
  fi
done
rm -f "$work/deep"
echo "checking the AVI file against the raw DV: $(ratio "${speed[avi]}" "${speed[raw]}") x the speed"
echo "$exports_line"
printf '%s' "$all_lines"

if [ -x /usr/bin/time ]; then
  for mb in 40 "$large"; do
    "$make" dv "$root/tests/data/pal.dv" "$mb" "$work/mem"
    echo "peak resident memory, ${mb} MB DV file: $(peak_kb "$work/mem") kB," \
      "with the exports $(peak_kb "${exports[@]}" "$work/mem") kB"
    rm -f "$work/mem" "$work"/quorvel*.log
  done
fi
