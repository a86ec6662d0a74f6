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
