#!/bin/sh
# The programs given link none of FFmpeg's libraries, directly or through another: the pictures
# of frames are drawn by a module loaded only when asked for, and every start of a program
# without it would pay for their loading.
set -eu
failed=0
for program in "$@"; do
  linked=$(ldd "$program" | grep -E 'lib(avcodec|avformat|avutil|swscale|swresample)' || true)
  if [ -n "$linked" ]; then
    echo "$program links FFmpeg:" >&2
    echo "$linked" >&2
    failed=1
  fi
done
exit $failed
