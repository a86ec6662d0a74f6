#!/usr/bin/env bash
# Regenerates the DV test samples in this directory with Debian's ffmpeg
# (made with ffmpeg 5.1.x from Debian 12). Output is written next to this script.
#
#   pal.dv   - raw 625/50 DV stream: 4 frames of 144000 bytes, 720x576, 25 fps,
#              48 kHz stereo PCM audio, recorded timecode starting 10:20:30:04.
#              Reference for a clean, undamaged stream.
#   pal.avi  - the frames of pal.dv (stream-copied) in an AVI container, so DV
#              frames are separated by container data.
#   pal.mov  - the frames of pal.dv (stream-copied) in a MOV container.
#   ntsc.dv  - raw 525/60 DV stream: 4 frames of 120000 bytes, 720x480,
#              30000/1001 fps, 48 kHz stereo PCM audio (10 DIF sequences/frame).
#   recordings.dv - two 2-frame 625/50 recordings back to back, as a tape holds them:
#              timecode 10:20:30:05, recorded 2024-12-14 13:37:05, the left channel's samples
#              all -32768 (the 16-bit error code) in frame 1; then timecode 23:59:59:24
#              (frame 3 wraps to 00:00:00:00), recorded 2024-12-31 23:59:59, the right
#              channel's samples all -32768 in frame 2. Elsewhere a 1 kHz sine.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")"

FF=(ffmpeg -hide_banner -loglevel error -y)
# Length is set with -t (4 frames' worth), not -frames:v 4: with -frames:v the dv
# muxer fails ("Insufficient audio data") because audio stops short.
BITEXACT=(-fflags +bitexact -flags +bitexact -map_metadata -1)

"${FF[@]}" \
  -f lavfi -i "testsrc2=size=720x576:rate=25" \
  -f lavfi -i "sine=frequency=1000:sample_rate=48000" \
  -filter_complex "[1:a]aformat=channel_layouts=stereo[a]" \
  -map 0:v -map "[a]" -t 0.16 \
  -c:v dvvideo -pix_fmt yuv420p -c:a pcm_s16le -ar 48000 -ac 2 \
  -timecode 10:20:30:04 "${BITEXACT[@]}" -f dv pal.dv

"${FF[@]}" -i pal.dv -map 0 -c copy "${BITEXACT[@]}" -f avi pal.avi
"${FF[@]}" -i pal.dv -map 0 -c copy "${BITEXACT[@]}" -f mov pal.mov

"${FF[@]}" \
  -f lavfi -i "testsrc2=size=720x480:rate=30000/1001" \
  -f lavfi -i "sine=frequency=1000:sample_rate=48000" \
  -filter_complex "[1:a]aformat=channel_layouts=stereo[a]" \
  -map 0:v -map "[a]" -t 0.1335 \
  -c:v dvvideo -pix_fmt yuv411p -c:a pcm_s16le -ar 48000 -ac 2 \
  -timecode 00:00:00:00 "${BITEXACT[@]}" -f dv ntsc.dv

# One recording: $1 output, $2 timecode, $3 creation time, $4 and $5 the channels' samples.
sine="0.5*sin(2*PI*1000*t)"
recording() {
  "${FF[@]}" \
    -f lavfi -i "testsrc2=size=720x576:rate=25" \
    -f lavfi -i "aevalsrc=exprs=$4|$5:sample_rate=48000:channel_layout=stereo" \
    -map 0:v -map 1:a -t 0.08 \
    -c:v dvvideo -pix_fmt yuv420p -c:a pcm_s16le \
    -timecode "$2" "${BITEXACT[@]}" -metadata creation_time="$3" -f dv "$1"
}
parts=$(mktemp -d)
trap 'rm -rf "$parts"' EXIT
recording "$parts/a.dv" 10:20:30:05 2024-12-14T13:37:05 "if(gte(t\\,0.04)\\,-1\\,$sine)" "$sine"
recording "$parts/b.dv" 23:59:59:24 2024-12-31T23:59:59 "$sine" "if(lt(t\\,0.04)\\,-1\\,$sine)"
cat "$parts/a.dv" "$parts/b.dv" > recordings.dv

# One sample of each further format, made alike: $1 output, $2 picture size, $3 frame rate,
# $4 pixel format, $5 length, $6 audio sample rate (none: video only), then more options.
# A frame rate of 30000/1001 with a ';' timecode gives a drop-frame timecode.
format_sample() {
  local out=$1 size=$2 rate=$3 pix=$4 length=$5 audio=$6
  shift 6
  local inputs=(-f lavfi -i "testsrc2=size=$size:rate=$rate")
  local maps=(-map 0:v)
  if [[ $audio != none ]]; then
    inputs+=(-f lavfi -i "sine=frequency=1000:sample_rate=$audio")
    maps=(-filter_complex "[1:a]aformat=channel_layouts=stereo[a]" -map 0:v -map "[a]"
          -c:a pcm_s16le -ar "$audio" -ac 2)
  fi
  "${FF[@]}" "${inputs[@]}" "${maps[@]}" -t "$length" -c:v dvvideo -pix_fmt "$pix" "$@" \
    "${BITEXACT[@]}" -f dv "$out"
}
format_sample dvcpro25_625.dv 720x576 25 yuv411p 0.08 48000 -timecode 01:02:03:04
format_sample dv25_625_wide_32k.dv 720x576 25 yuv420p 0.08 32000 -aspect 16:9 \
  -timecode 01:02:03:04
format_sample ntsc_drop_frame.dv 720x480 30000/1001 yuv411p 0.1335 48000 -timecode '00:00:59;28'
format_sample dvcpro50_525.dv 720x480 30000/1001 yuv422p 0.067 48000 -timecode '00:00:59;28'
format_sample dvcpro50_625.dv 720x576 25 yuv422p 0.08 48000 -timecode 01:02:03:04
format_sample dvcprohd_1080i50.dv 1440x1080 25 yuv422p 0.04 48000 -timecode 01:02:03:04
format_sample dvcprohd_1080i60.dv 1280x1080 30000/1001 yuv422p 0.0334 48000 \
  -timecode '00:00:59;28'
# This ffmpeg's muxer cannot put audio beside 720p ("Insufficient audio data"): video only.
format_sample dvcprohd_720p50.dv 960x720 50 yuv422p 0.04 none -timecode 01:02:03:04
format_sample dvcprohd_720p60.dv 960x720 60000/1001 yuv422p 0.034 none -timecode 01:02:03:04
