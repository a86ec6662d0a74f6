#!/usr/bin/env bash
# quorvel-split against independent readers: recordings made with ffmpeg (different timecodes
# and recording dates, one 16:9, one at 32 kHz, one restamped to 12-bit 32 kHz - four channels,
# which ffmpeg's DV muxer cannot make -, then an NTSC one with a drop-frame timecode and a
# DVCPRO50 one), joined into a tape, also inside AVI and MOV; each split
# into raw DV, MOV and Matroska. Checks that each raw piece equals its recording byte for byte,
# that the pieces put back together are the tape, that sha256sum -c passes, and shows what
# ffprobe and MediaInfo read of the rewrapped pieces.
# Usage: scripts/split-proof.sh [BUILD_DIR]
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
splitter="$build/cli/quorvel-split"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"

record() {  # NAME PICTURE SECONDS RATE TIMECODE DATE [FFMPEG OPTIONS...]
  local name=$1 picture=$2 seconds=$3 rate=$4 tc=$5 date=$6
  shift 6
  ffmpeg -v error -f lavfi -i "$picture=size=${SIZE:-720x576}:rate=${FPS:-25}:duration=$seconds" \
    -f lavfi -i "sine=frequency=440:sample_rate=$rate:duration=$seconds" -ac 2 \
    -c:v dvvideo -pix_fmt "${PIX:-yuv420p}" -c:a pcm_s16le -ar "$rate" -timecode "$tc" \
    -metadata creation_time="$date" "$@" -f dv "$name"
}
record r1.dv testsrc 3 48000 10:00:00:00 2024-05-01T10:00:00Z
record r2.dv testsrc2 2 48000 11:30:00:00 2024-05-01T12:34:56Z -aspect 16:9
record r3.dv smptebars 2 32000 15:00:00:00 2024-06-02T08:00:00Z
record r4.dv rgbtestsrc 2 32000 20:00:00:00 2024-07-03T18:00:00Z
# r4's AAUX source packs (0x50) say 12-bit: a 25 Mbit/s frame then holds two stereo pairs.
python3 - r4.dv <<'PY'
import sys
data = bytearray(open(sys.argv[1], 'rb').read())
for block in range(0, len(data), 80):
    if data[block] >> 5 == 3 and data[block + 3] == 0x50:
        data[block + 7] = (data[block + 7] & 0xF8) | 1
open(sys.argv[1], 'wb').write(data)
PY
SIZE=720x480 FPS=30000/1001 PIX=yuv411p record r5.dv testsrc 2 48000 '01:00:59;28' \
  2024-08-04T09:00:00Z
PIX=yuv422p record r6.dv testsrc2 2 48000 02:00:00:00 2024-08-05T10:00:00Z
cat r1.dv r2.dv r3.dv r4.dv r5.dv r6.dv >tape.dv
# ffmpeg puts a stream of one format only into AVI and MOV: those tapes hold the 625/50
# recordings.
cat r1.dv r2.dv r3.dv r4.dv >pal.dv
ffmpeg -v error -i pal.dv -map 0:v -c copy tape.avi
ffmpeg -v error -i pal.dv -map 0:v -c copy tape.mov

status=0
fail() { echo "FAIL: $*"; status=1; }
for capture in tape.dv tape.avi tape.mov; do
  folder="dv-${capture#*.}"
  mkdir "$folder"
  "$splitter" --quiet -o "$folder" --checksums --table "$folder/table.csv" "$capture" >/dev/null
  mapfile -t pieces < <(ls "$folder"/tape_*.dv)
  recordings=6 joined=tape.dv
  [ "$capture" = tape.dv ] || recordings=4 joined=pal.dv
  [ "${#pieces[@]}" -eq "$recordings" ] || fail "$capture: ${#pieces[@]} pieces, not $recordings"
  for ((k = 0; k < ${#pieces[@]}; k++)); do
    cmp -s "${pieces[$k]}" "r$((k + 1)).dv" || fail "$capture: ${pieces[$k]} differs from r$((k + 1)).dv"
  done
  cat "${pieces[@]}" | cmp -s - "$joined" || fail "$capture: the pieces joined are not the tape"
  (cd "$folder" && sha256sum --quiet -c SHA256SUMS) || fail "$capture: sha256sum -c"
  echo "$capture: ${#pieces[@]} raw pieces, each its recording byte for byte; sha256sum -c passes"
done
cat dv-dv/table.csv

for container in mov mkv; do
  mkdir "$container"
  "$splitter" --quiet -o "$container" --to "$container" --checksums tape.dv >/dev/null
  (cd "$container" && sha256sum --quiet -c SHA256SUMS) || fail "$container: sha256sum -c"
  for piece in "$container"/*."$container"; do
    echo "== $piece"
    ffprobe -v error -show_entries \
      format_tags=creation_time,timecode:stream=codec_name,width,height,avg_frame_rate,sample_aspect_ratio,display_aspect_ratio,channels,sample_rate:stream_tags=timecode \
      -of compact "$piece"
    # The video, decoded from the piece and from its recording, frame by frame.
    n=$(basename "$piece" | sed 's/^tape_0*\([0-9]*\)_.*/\1/')
    [ "$(ffmpeg -v error -i "$piece" -map 0:v -f framemd5 - | grep -v '^#' | cut -d, -f6)" = \
      "$(ffmpeg -v error -i "r$n.dv" -map 0:v -f framemd5 - | grep -v '^#' | cut -d, -f6)" ] ||
      fail "$piece: its video frames differ from r$n.dv"
    if command -v mediainfo >/dev/null; then
      mediainfo --Inform='General;%Format% %Duration/String3% TC=%TimeCode_FirstFrame% rec=%Recorded_Date% enc=%Encoded_Date%\n' "$piece"
      mediainfo --Inform='Video;%Format% %Format_Commercial% %Width%x%Height% %FrameRate% %DisplayAspectRatio/String% %TimeCode_FirstFrame%\n' "$piece"
      mediainfo --Inform='Audio;%Format% %Channel(s)%ch %SamplingRate%Hz %BitDepth%bit\n' "$piece"
    fi
  done
done
[ "$status" -eq 0 ] && echo "all checks passed"
exit "$status"
