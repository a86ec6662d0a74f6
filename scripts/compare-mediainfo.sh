#!/usr/bin/env bash
# Compares quorvel-check's per-frame reading with Debian's mediainfo (--File_DvDif_Analysis=1),
# an independent DV reader: per file, the damaged frames with their blocks per STA value, and
# the frames where the recorded timecode or the recording date-time is discontinuous (our
# tc_jump and rec_start against the starts of mediainfo's timecode / date-time ranges).
# Prints "same" or each difference. mediainfo lists at most its first damaged frames and
# gives per-STA counts as percentages of 1500 blocks beside the count; the count is compared.
# Usage: scripts/compare-mediainfo.sh [BUILD_DIR] FILE...
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=$root/build
if [ $# -gt 0 ] && [ -d "$1" ]; then build=$(cd "$1" && pwd); shift; fi
command -v mediainfo >/dev/null || { echo "mediainfo is not installed (apt install mediainfo)" >&2; exit 2; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
for file in "$@"; do
  "$build/cli/quorvel-check" --quiet --no-log --csv "$work/ours.csv" "$file" || true
  mediainfo --ParseSpeed=1 --File_DvDif_Analysis=1 -f "$file" >"$work/theirs.txt"
  python3 - "$file" "$work/ours.csv" "$work/theirs.txt" <<'PY'
import csv, re, sys
name, ours_path, theirs_path = sys.argv[1:]
ours = list(csv.DictReader(open(ours_path, newline='', encoding='utf-8')))
damaged = {int(r['frame']): {k[4:].upper(): int(v) for k, v in r.items()
                             if k.startswith('sta_') and v != '0'}
           for r in ours if r['damaged_blocks'] != '0'}
jumps = sorted(int(r['frame']) for r in ours if 'tc_jump' in r['events'].split())
starts = sorted(int(r['frame']) for r in ours if 'rec_start' in r['events'].split())
text = open(theirs_path, encoding='utf-8', errors='replace').read()
def field(key):
    m = re.search(r'^' + key + r'\s+: (.*)$', text, re.M)
    return m.group(1) if m else ''
theirs = {}
for row in field('Errors_Stats').split('&'):
    cols = row.split('\t')
    if not cols[0].strip().isdigit():
        continue
    counts = {s: int(n) for n, s in re.findall(r'(\d+) "([0-9A-F])" errors', row)}
    if counts:
        theirs[int(cols[0])] = counts
# The summary's ranges: one row per stretch of continuous timecode and recording date-time.
ranges = [r.split('\t') for r in field('Errors_Stats_End').split('&') if re.match(r'\d\d:\d\d:', r)]
tc_breaks, rec_breaks, prev = [], [], None
for r in ranges:
    first = int(r[3].split('-')[0])
    if prev is not None and first > 0:
        if r[1].split(' - ')[0] != prev[1].split(' - ')[-1]:
            tc_breaks.append(first)
        if r[2].split(' - ')[0].strip() != prev[2].split(' - ')[-1].strip():
            rec_breaks.append(first)
    prev = r
print(f'== {name}: {len(ours)} frames, {len(damaged)} damaged (mediainfo lists {len(theirs)})')
same = True
for f in sorted(set(damaged) | set(theirs)):
    if damaged.get(f) != theirs.get(f):
        same = False
        print(f'  frame {f}: ours {damaged.get(f)}, mediainfo {theirs.get(f)}')
if jumps != tc_breaks:
    same = False
    print(f'  timecode breaks: our tc_jump {jumps}, mediainfo ranges start {tc_breaks}')
if starts != rec_breaks:
    same = False
    print(f'  recording breaks: our rec_start {starts}, mediainfo ranges start {rec_breaks}')
if same:
    print('  same')
PY
done
