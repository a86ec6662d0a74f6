#!/usr/bin/env bash
# Writes the fuzzers' seed inputs into OUT_DIR/<target>/. The samples in tests/data are not
# copied: a seed is a few bytes of stream program (see stream_builder.h) that lays out slices
# of them, or a small piece of one taken as it is.
# Usage: fuzz/make_seed.sh OUT_DIR
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
data="$here/../tests/data"
out=${1:?usage: make_seed.sh OUT_DIR}

# Little-endian numbers as printf escapes.
le() {
  local n=$1 width=$2 s=""
  for ((i = 0; i < width; i++)); do s+=$(printf '\\x%02x' $(((n >> (8 * i)) & 255))); done
  printf '%s' "$s"
}
pal_dv=0 pal_avi=1 pal_mov=2 ntsc_dv=3
slice() { printf '\\x00%s%s%s' "$(le "$1" 1)" "$(le "$2" 3)" "$(le "$3" 3)"; }
frame() { printf '\\x01%s' "$(le "$1" 1)"; }
junk() { printf '\\x02%s%s' "$(le "$1" 2)" "$(le "$2" 1)"; }
poke() { printf '\\x03%s%s' "$(le "$1" 3)" "$(le "$2" 1)"; }
again() { printf '\\x04%s' "$(le "$1" 1)"; }
lay() { printf '\\x05%s%s' "$(le "$1" 3)" "$(le "$2" 2)"; }
# The check's threaded scan as the input's last three bytes choose it (see the fuzzer): every
# format when the first is odd, the segments the threads take (bit n: segment n modulo 8), the
# segment size's index. A slice cut short, which lays out nothing.
scan() { printf '\\x00%s%s%s' "$(le "$1" 1)" "$(le "$2" 1)" "$(le "$3" 1)"; }
program() { printf '\x01'; printf "$1"; }  # byte 0 odd: a stream program
raw() { printf '\x00'; cat; }               # byte 0 even: bytes as they are
seed() { cat >"$out/$1/$2"; }

mkdir -p "$out/analysis_fuzzer" "$out/check_run_fuzzer" "$out/settings_fuzzer"

# Frame starts near the start of a stream a little longer than a frame, as the analysis
# fuzzer takes it; the same programs serve the check.
for target in analysis_fuzzer check_run_fuzzer; do
  program "$(slice $pal_dv 0 144048)" | seed $target pal-dv-frame0
  program "$(slice $pal_avi $((9956 - 20)) 144048)" | seed $target pal-avi-frame0-at-20
  program "$(slice $pal_mov 0 144048)" | seed $target pal-mov-frame0-at-36
  program "$(slice $ntsc_dv 0 144048)" | seed $target ntsc-frame0
  program "$(junk 17 3)$(frame 7)$(junk 31 5)" | seed $target made-frame-in-junk
  # STA 5 in the first video block of a made frame; STA 10 there in a real one, whose first
  # timecode slot has its FR bit cleared.
  program "$(frame 7)$(poke 563 0x5f)" | seed $target made-frame-damaged
  program "$(slice $pal_dv 0 144048)$(poke 83 0x0f)$(poke 563 0xa0)" |
    seed $target pal-damaged-slot0-cleared
  program "$(junk 47 0)$(slice $pal_dv 0 143999)" | seed $target frame-cut-short
  # Two frames 3 bytes apart; near-frames that pass all blocks but the last at four offsets of
  # one vector, and two blocks at two more (laid before the stream is full).
  program "$(frame 7)$(lay 3 1800)$(junk 72 1)" | seed $target frames-3-bytes-apart
  program "$(junk 65535 0)$(junk 65535 0)$(junk 12930 0)$(lay 1 1799)$(lay 4 1799)$(lay 7 1799)\
$(lay 10 1799)$(lay 40 2)$(lay 43 2)$(junk 72 0)" | seed $target near-frames
  head -c 599 "$data/pal.avi" | raw | seed $target raw-avi-header
  tail -c 599 "$data/pal.mov" | raw | seed $target raw-mov-index
  head -c 599 "$data/pal.dv" | raw | seed $target raw-dv-subcode
done

# Whole samples, and many frames across the reader's buffer boundaries, for the check.
program "$(slice $pal_dv 0 576000)" | seed check_run_fuzzer pal-dv
program "$(slice $pal_avi 0 616868)" | seed check_run_fuzzer pal-avi
program "$(slice $pal_mov 0 608012)" | seed check_run_fuzzer pal-mov
program "$(slice $ntsc_dv 0 480000)" | seed check_run_fuzzer ntsc-dv
program "$(slice $pal_avi 9956 151696)$(again 15)$(junk 7 1)$(slice $pal_dv 0 144000)" |
  seed check_run_fuzzer avi-frames-over-2mib
program "$(frame 7)$(poke 563 0x3f)$(again 9)$(slice $pal_dv 432000 100000)" |
  seed check_run_fuzzer damaged-frames-then-cut
# Four lanes of frame IDs 3 bytes apart in every 144000 bytes, the first a 525/60 frame (its
# header's system bit clear), and a fifth out of step with them: from most starts a window meets
# more false candidates than its search for other formats tries before it reaches the next
# frame. Every format, each segment of 144001 bytes to the threads.
program "$(junk 65535 0)$(junk 65535 0)$(junk 12930 0)$(lay 1 1799)$(lay 4 1799)$(lay 7 1799)\
$(lay 10 1799)$(lay 26061 1779)$(again 15)$(again 15)$(scan 1 0xff 3)" |
  seed check_run_fuzzer false-candidates-before-other-frames
# The input a 15-core run found it with: the threaded scan and the front-to-back one told other
# frames' events and details apart.
base64 -d <<<'/wL//wAC//8AAoIyAAUBAAAHBwUEAAAHBwUHAAAHBwUKAAAHBwQoAAD///oBAAAAAACwMsbGxsbGxsbGxgEATU1NTU1NTU1NTU1NTU1NTU1NTU1NTU1NTU1NTU1NTU1NTU1NTU1NTU1NTU1NTU1NTU1NTU1NTU1NTU3U///9/wI77U2zsrKy+rKyrE1NTf8=' |
  seed check_run_fuzzer threads-past-a-given-up-search

# Settings: section, key and value choices (see the fuzzer), a 4th byte, then the file text.
ini() { printf '%b' "$1"; }
ini '\x00\x00\x01\x00[common]\r\nincludenormal=1\r\ndetailed=0\r\nfilesize=1\r\n' |
  seed settings_fuzzer crlf
ini '\x01\x01\x00\x00; mine\n[Other]\nk = "v"\n\n[COMMON]\n  Detailed = $1\n' |
  seed settings_fuzzer lf
ini '\x00\x03\x02\x00\xef\xbb\xbf[common]\nfilesize=0x10' | seed settings_fuzzer bom-no-end
ini '\x02\x04\x03\x00[common]\n[common]\nk=1\nk=2\n' | seed settings_fuzzer duplicates
