#!/usr/bin/env bash
# The results view read through AT-SPI on an Xvfb display, as a screen reader reads it: the
# window started on a damaged and a clean file (its first drop) shows both in its table and the
# damaged frames in its list; started on a long file, "Остановить" pressed through the reader
# ends the check, its log ending with the line that says where; started in English on the two
# files, no element's name, text or table cell holds a Cyrillic letter. Skipped (77) where the reader's
# library (gir1.2-atspi-2.0) or a session bus is missing.
# Usage: results_atspi_test.sh QUORVEL_BINARY SAMPLE_DV
set -euo pipefail
window=$1
sample=$2
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
/usr/bin/python3 -c 'import gi; gi.require_version("Atspi", "2.0")' 2>/dev/null || exit 77
command -v dbus-run-session >/dev/null && command -v Xvfb >/dev/null || exit 77

work=$(mktemp -d)
xvfb=
trap '[[ -z $xvfb ]] || kill "$xvfb" 2>/dev/null; rm -rf "$work"' EXIT
# One display for every run, its number chosen by the server itself (-displayfd): a number
# picked beforehand may be taken by another server starting meanwhile.
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$work/display" 2>/dev/null &
xvfb=$!
for _ in $(seq 100); do
  [[ -s $work/display ]] && break
  sleep 0.1
done
[[ -s $work/display ]] || { echo "Xvfb did not start" >&2; exit 1; }
export DISPLAY=":$(head -n 1 "$work/display")"
# The program's folder is its own: the logs and the settings go there.
mkdir "$work/bin"
cp "$window" "$work/bin/quorvel"
cp "$sample" "$work/clean.dv"
# STA 0Ah in video block 7 of frames 1 and 3.
/usr/bin/python3 - "$sample" "$work/damaged.dv" <<'PY'
import sys
data = bytearray(open(sys.argv[1], "rb").read())
for frame in (1, 3):
    at = frame * 144000 + 7 * 80 + 3
    data[at] = (data[at] & 0x0F) | 0xA0
open(sys.argv[2], "wb").write(data)
PY
# A long file with no DV in it, of no room on the disk: read for some seconds.
truncate -s 40G "$work/long.bin"

# The window with its accessibility on, and the reader, on one display and session bus.
# Usage: run READING FILE...
run() {
  dbus-run-session -- bash -c '
    reader=$1 reading=$2 window=$3
    shift 3
    QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 LC_ALL=C.UTF-8 "$window" "$@" &
    pid=$!
    status=0
    /usr/bin/python3 "$reader" "$reading" || status=$?
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
    exit $status' run "$here/results_atspi.py" "$@"
}
fail() { echo "$*" >&2; exit 1; }

seen=$(run tables "$work/bin/quorvel" "$work/damaged.dv" "$work/clean.dv") || fail "tables: $seen"
echo "$seen"
grep -q "^files|Проверка 1 — 2 файла, отчёт $work/bin/quorvel - " <<<"$seen" || fail "no heading"
expected="files|$work/damaged.dv|2 повреждённых кадра|4|2|0,03 %|DV25 625/50|0:00:00"
grep -qxF "$expected" <<<"$seen" || fail "no row: $expected"
grep -qxF "frames|1|00:00:00:01|10:20:30:05|1 из 1620|0Ah" <<<"$seen" || fail "no frame 1"
grep -qxF "frames|3|00:00:00:03|10:20:30:07|1 из 1620|0Ah" <<<"$seen" || fail "no frame 3"

rm -f "$work"/bin/*.log
seen=$(run stop "$work/bin/quorvel" "$work/long.bin") || fail "stop: $seen"
echo "$seen"
grep -q "^files|$work/long.bin|проверка прервана|" <<<"$seen" || fail "not stopped"
log=$(ls "$work"/bin/*.log)
tail -c 200 "$log" | iconv -f cp1251 -t utf-8 |
  grep -q "Файл $work/long.bin - проверка прервана: прочитано [0-9]* из 42949672960 байт" ||
  fail "log: $(iconv -f cp1251 -t utf-8 "$log")"

rm -f "$work"/bin/*.log
seen=$(run english "$work/bin/quorvel" --language en "$work/damaged.dv" "$work/clean.dv") ||
  fail "english: $seen"
echo "$seen"
grep -qxF "files|$work/damaged.dv|2 damaged frames|4|2|0.03 %|DV25 625/50|0:00:00" <<<"$seen" ||
  fail "no English row"
! grep -q '^cyrillic|' <<<"$seen" || fail "Russian in the English window"
grep -q '^texts read|[1-9]' <<<"$seen" || fail "nothing read"
