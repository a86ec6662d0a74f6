#!/usr/bin/env bash
# Compares quorvel-check's reading of DV files of every format (--all-formats --csv) with
# Debian's mediainfo (-f --File_DvDif_Analysis=1), an independent DV reader. Per file: the
# frames; the format (commercial name, TV system, lines), frame rate, aspect and audio mode
# (channels, rate, bits); the timecode of the first frame and the recording date; per damaged
# frame its blocks per STA value, and mediainfo's totals of frames with concealed (damaged)
# video and of blocks per STA; per frame the audio block sets (CH) and DIF sequences holding the
# audio error code; and the frames where the recorded timecode or the recording date-time breaks
# (our tc_jump and rec_start against the starts of mediainfo's ranges). Our per-sequence damage
# columns must add up to the frame's damaged blocks; in the damaged copies this script makes,
# they must be where the damage was put.
#
# Each difference docs/cross-checks.md explains is printed as "known: ..."
# with its reason; any other as "DIFFERS: ...", and the exit status is then 1.
#
# Usage: scripts/compare-mediainfo.sh [BUILD_DIR] [FILE...]
#   Without FILE: every sample in tests/data, and a damaged copy of each raw one made here (STA
#   set in blocks of the first, middle and last DIF sequence of every frame, every sample of two
#   audio blocks the error code).
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=$root/build
if [ $# -gt 0 ] && [ -d "$1" ]; then build=$(cd "$1" && pwd); shift; fi
check="$build/cli/quorvel-check"
[ -x "$check" ] || { echo "build first: cmake --build $build --target quorvel-check" >&2; exit 2; }
command -v mediainfo >/dev/null || { echo "mediainfo is not installed (apt install mediainfo)" >&2; exit 2; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The reading of one file by each reader.
ours() { "$check" --quiet --no-log --all-formats --csv "$2" "$1" 2>/dev/null || true; }
theirs() { mediainfo --ParseSpeed=1 --File_DvDif_Analysis=1 -f "$1" >"$2"; }

cat >"$work/damage.py" <<'PY'
# Makes a damaged copy of a sample whose clean frames ours.csv lists, and writes where the
# damage is: per frame, damaged video blocks and audio blocks per DIF sequence of the frame (the
# sample's own, as ours.csv gives them, and those put here).
import csv, json, sys
sample, ours_path, copy_path, expected_path = sys.argv[1:]
rows = list(csv.DictReader(open(ours_path, newline='', encoding='utf-8')))
data = bytearray(open(sample, 'rb').read())
BLOCK, PER_SEQUENCE = 80, 150
expected = {}
for row in rows:
    f, start = int(row['frame']), int(row['offset'])
    sequences = sum(1 for k, v in row.items() if k.startswith('dseq_') and v != '')
    where = {kind: {k[len(prefix):]: int(v) for k, v in row.items()
                    if k.startswith(prefix) and v not in ('', '0')}
             for kind, prefix in (('video', 'dseq_'), ('audio', 'audio_dseq_'))}
    expected[f] = where
    def block(s, b):
        return start + (s * PER_SEQUENCE + b) * BLOCK
    # Video blocks 7, 149 and 40 + f of the first, last and a middle sequence (block 6 + 16q is
    # audio block q, the others after 6 video blocks): STA 1, A, 7.
    for s, b, sta in ((0, 7, 0x1), (sequences - 1, 149, 0xA), (sequences // 2 + f % 2, 40 + f, 0x7)):
        at = block(s, b)
        fresh = data[at + 3] >> 4 == 0
        data[at + 3] = (data[at + 3] & 0x0F) | sta << 4
        where['video'][str(s)] = where['video'].get(str(s), 0) + fresh
    if row['audio'] == '':
        continue  # no audio mode: no AAUX to read the samples by
    # Audio block 2 of sequence 1 and block 5 of the second last: every 16-bit sample 0x8000.
    for s, q in ((1, 2), (sequences - 2, 5)):
        at = block(s, 6 + 16 * q) + 8
        fresh = b'\x80\x00' not in [bytes(data[i:i + 2]) for i in range(at, at + 72, 2)]
        data[at:at + 72] = b'\x80\x00' * 36
        where['audio'][str(s)] = where['audio'].get(str(s), 0) + fresh
open(copy_path, 'wb').write(data)
json.dump(expected, open(expected_path, 'w'))
PY

cat >"$work/compare.py" <<'PY'
import csv, json, re, sys
name, ours_path, theirs_path = sys.argv[1:4]
expected = json.load(open(sys.argv[4])) if len(sys.argv) > 4 else None
ours = list(csv.DictReader(open(ours_path, newline='', encoding='utf-8')))
text = open(theirs_path, encoding='utf-8', errors='replace').read()

# mediainfo -f: sections (General, Video, Audio #n), each key's values in order.
sections, current = {}, None
for line in text.splitlines():
    m = re.match(r'^(\S.*?)\s+: (.*)$', line)
    if m and current is not None:
        sections[current].setdefault(m.group(1), []).append(m.group(2))
    elif line.strip() and ':' not in line:
        current = line.strip()
        sections[current] = {}
def value(section, key, pattern=r'.*'):
    for v in sections.get(section, {}).get(key, []):
        if re.fullmatch(pattern, v):
            return v
    return ''
video = sections.get('Video', {})
analysis = value('Video', 'Errors_Stats_End').replace('&', '\n')
rows_text = value('Video', 'Errors_Stats')

# Differences docs/cross-checks.md explains, by field: (ours, theirs) -> reason.
KNOWN = {
    'name': {
        ('DV', 'DVCAM'): 'mediainfo names a 625/50 IEC 61834 stream DVCAM; DV and DVCAM differ '
                         'on tape (track pitch), not in the stream',
        ('DV', 'DVCPRO'): 'mediainfo names every 525/60 25 Mbit/s stream DVCPRO, also one whose '
                          'header says IEC 61834 (APT 0)',
        ('DVCPRO50', 'DVCPRO'): 'mediainfo 23.04 names DVCPRO50 DVCPRO',
    },
    'audio': {
        ('8x48000x16', '4x48000x16'): 'mediainfo shows four one-channel streams for 1080-line '
                                      'DVCPRO HD, whose AAUX packs name eight channels',
    },
    'timecode': {},
}
status = {'differs': False}
lines = []
def compare(field, ours_value, theirs_value, known=None):
    if ours_value == theirs_value:
        return
    reason = (known or KNOWN.get(field, {})).get((ours_value, theirs_value))
    if reason:
        lines.append(f'  known: {field}: ours {ours_value}, mediainfo {theirs_value} ({reason})')
    else:
        status['differs'] = True
        lines.append(f'  DIFFERS: {field}: ours {ours_value}, mediainfo {theirs_value}')

# Frames: mediainfo's analysis counts frames; its "Frame count" counts DVCPRO50's two DIF
# channels as two frames and is not compared.
m = re.search(r'Frame Count: (\d+)', analysis)
compare('frames', len(ours), int(m.group(1)) if m else None)

# The format, from our first frame (a file of one format; a change shows in later rows).
formats = sorted({r['format'] for r in ours})
compare('formats in the file', 1, len(formats))
first = ours[0] if ours else {}
fmt = first.get('format', '')
family, _, system = fmt.rpartition(' ')
commercial = {'DV25': 'DV', 'DVCPRO25': 'DVCPRO'}.get(family, family)
compare('name', commercial, value('Video', 'Commercial name'))
lines_of = {'625/50': 576, '525/60': 480, '1080i50': 1080, '1080i60': 1080, '720p50': 720,
            '720p60': 720}
rate_of = {'625/50': '25.000', '525/60': '29.970', '1080i50': '25.000', '1080i60': '29.970',
           '720p50': '50.000', '720p60': '59.940'}
compare('system', 'PAL' if system.endswith('50') else 'NTSC', value('Video', 'Standard'))
compare('lines', str(lines_of.get(system)), value('Video', 'Height', r'\d+'))
compare('frame rate', rate_of.get(system), value('Video', 'Frame rate', r'[\d.]+'))
compare('aspect', first.get('aspect'), value('Video', 'Display aspect ratio', r'\d+:\d+'))
# In MOV mediainfo lists the container's audio track beside the audio muxed in the DV frames;
# only the latter is what we read.
audio = [s for k, s in sections.items() if k.startswith('Audio')]
if any(s.get('Muxing mode') == ['DV'] for s in audio):
    audio = [s for s in audio if s.get('Muxing mode') == ['DV']]
theirs_audio = ''
if audio:
    channels = sum(int(s['Channel(s)'][0]) for s in audio)
    modes = sorted({(s['Sampling rate'][0], s['Bit depth'][0]) for s in audio})
    theirs_audio = f'{channels}x{modes[0][0]}x{modes[0][1]}' if len(modes) == 1 else str(modes)
compare('audio', first.get('audio'), theirs_audio)

# The first frame's timecode: 720p's counts pairs of frames, to which mediainfo adds which frame
# of the pair it is (".0"); the date and time without mediainfo's milliseconds.
tc = value('Video', 'Time code of first frame')
pair = re.fullmatch(r'(.*)\.(\d)', tc)
compare('timecode', first.get('dv_tc'), tc, {
    (first.get('dv_tc'), tc): 'mediainfo adds to a 720p timecode, which counts pairs of frames, '
                              'the frame of the pair'} if pair and pair.group(1) == first.get('dv_tc') else None)
recorded = f"{first.get('rec_date', '')} {first.get('rec_time', '')}".strip()
compare('recorded', recorded, re.sub(r'\.\d+$', '', value('General', 'Recorded date')))

# Damage: per frame mediainfo lists, its blocks per STA value; mediainfo's totals.
damaged = {int(r['frame']): {k[4:].upper(): int(v) for k, v in r.items()
                             if k.startswith('sta_') and v != '0'}
           for r in ours if r['damaged_blocks'] != '0'}
listed, audio_listed = {}, {}
for row in rows_text.split('&'):
    cols = row.split('\t')
    if not cols[0].strip().isdigit():
        continue
    counts = {s: int(n) for n, s in re.findall(r'(\d+) "([0-9A-F])" errors', row)}
    if counts:
        listed[int(cols[0])] = counts
    for ch, seqs in re.findall(r'CH(\d): [\d.]+% \(([^)]*)\)', row):
        for n, s in re.findall(r'(\d+) Dseq=([0-9A-F])', seqs):
            audio_listed[(int(cols[0]), int(ch), int(s, 16))] = int(n)
for f in sorted(set(damaged) | set(listed)):
    compare(f'frame {f} STA', damaged.get(f), listed.get(f))
m = re.search(r'Frame count with video error concealment: (\d+)', analysis)
compare('frames with concealed video', len(damaged), int(m.group(1)) if m else 0)
total = {}
for counts in ({k[4:].upper(): int(v) for k, v in r.items() if k.startswith('sta_')} for r in ours):
    for k, v in counts.items():
        if v:
            total[k] = total.get(k, 0) + v
m = re.search(r'Total video error concealment:[^(]*\(([^)]*)\)', analysis)
compare('blocks per STA in all', total,
        {s: int(n) for n, s in re.findall(r'(\d+) "([0-9A-F])" errors', m.group(1))} if m else {})

# Audio error codes per frame, audio block set and sequence: mediainfo numbers the block sets
# CH1, CH2 ... two a DIF channel (its first and second half of sequences), the sequences within
# the channel; for 1080-line HD it numbers the sets of channels 2 and 3 as those of 0 and 1.
audio_ours = {}
for r in ours:
    seqs = sum(1 for k, v in r.items() if k.startswith('dseq_') and v != '')
    per_channel = 10 if r['format'].endswith(('525/60', '60')) else 12
    for k, v in r.items():
        if k.startswith('audio_dseq_') and v not in ('', '0'):
            s = int(k[11:])
            c, d = divmod(s, per_channel)
            if seqs == 4 * per_channel:
                c %= 2
            audio_ours[(int(r['frame']), 2 * c + (d >= per_channel // 2) + 1, d)] = int(v)
for key in sorted(set(audio_ours) | set(audio_listed)):
    o, t = audio_ours.get(key), audio_listed.get(key)
    reason = None
    if o is not None and t is not None and o > t:
        reason = {(o, t): 'mediainfo counts an audio block only when all its samples are the '
                          'error code, we when any is'}
    compare(f'frame {key[0]} CH{key[1]} Dseq {key[2]:X} audio error blocks', o, t, reason)

# Breaks: the summary's ranges, one per stretch of continuous timecode and recording date-time.
ranges = [r.split('\t') for r in analysis.split('\n') if re.match(r'\d\d:\d\d:', r)]
tc_breaks, rec_breaks, prev = [], [], None
for r in ranges:
    first_frame = int(r[3].split('-')[0])
    if prev is not None and first_frame > 0:
        if r[1].split(' - ')[0] != prev[1].split(' - ')[-1]:
            tc_breaks.append(first_frame)
        if r[2].split(' - ')[0].strip() != prev[2].split(' - ')[-1].strip():
            rec_breaks.append(first_frame)
    prev = r
compare('timecode breaks', sorted(int(r['frame']) for r in ours if 'tc_jump' in r['events'].split()),
        tc_breaks)
compare('recording breaks',
        sorted(int(r['frame']) for r in ours if 'rec_start' in r['events'].split()), rec_breaks)

# Our per-sequence columns: they add up, and lie where the damage was put.
for r in ours:
    seqs = [int(v) for k, v in r.items() if k.startswith('dseq_') and v != '']
    if sum(seqs) != int(r['damaged_blocks']):
        status['differs'] = True
        lines.append(f"  DIFFERS: frame {r['frame']}: dseq columns add up to {sum(seqs)}, "
                     f"damaged_blocks {r['damaged_blocks']}")
    if expected is None:
        continue
    want = expected[r['frame']]
    for kind, prefix in (('video', 'dseq_'), ('audio', 'audio_dseq_')):
        got = {k[len(prefix):]: int(v) for k, v in r.items()
               if k.startswith(prefix) and v not in ('', '0')}
        if got != want[kind]:
            status['differs'] = True
            lines.append(f"  DIFFERS: frame {r['frame']}: {kind} damage per sequence {got}, "
                         f"put {want[kind]}")

print(f'== {name}: {len(ours)} frames of {", ".join(formats) or "no format"}, '
      f'{len(damaged)} damaged (mediainfo lists {len(listed)})')
print('\n'.join(lines) if lines else '  same')
sys.exit(1 if status['differs'] else 0)
PY

status=0
# Compares one file; $2, when given, is where its damage was put.
compare() {
  ours "$1" "$work/ours.csv"
  theirs "$1" "$work/theirs.txt"
  python3 "$work/compare.py" "$1" "$work/ours.csv" "$work/theirs.txt" ${2:+"$2"} || status=1
}

if [ $# -gt 0 ]; then
  for file in "$@"; do compare "$file"; done
  exit $status
fi
data=$root/tests/data
for file in "$data"/*.dv "$data"/*.avi "$data"/*.mov; do compare "$file"; done
for file in "$data"/*.dv; do
  copy="$work/damaged_$(basename "$file")"
  ours "$file" "$work/clean.csv"
  python3 "$work/damage.py" "$file" "$work/clean.csv" "$copy" "$work/expected.json"
  compare "$copy" "$work/expected.json"
done
exit $status
