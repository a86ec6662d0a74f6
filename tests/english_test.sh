#!/usr/bin/env bash
# Every program with --language en says nothing in Russian: its help, its messages on the main
# error paths and its reports (the log, the exports, the merge's report, the split's table),
# the real programs run in a temporary folder.
# Usage: english_test.sh QUORVEL-CHECK QUORVEL-MERGE QUORVEL-SPLIT SAMPLES-FOLDER [QUORVEL]
set -uo pipefail
check=$1 merge=$2 split=$3 samples=$4 window=${5-}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1
export LC_ALL=C.UTF-8  # the OS's own reasons in English too
failures=0

cp "$samples/dv25_625_wide_32k.dv" a.dv
cp a.dv b.dv
head -c 200000 a.dv >cut.dv
cp "$samples/dvcpro50_525.dv" ntsc.dv
printf 'notes\n' >notes.txt
mkdir empty

# Runs the command; fails when its standard output, standard error or the files it names
# after "--" hold a Cyrillic letter, or when it printed nothing at all.
expect_english() {
  local what=$1
  shift
  local files=()
  local args=()
  while (($#)); do
    if [[ $1 == -- ]]; then
      shift
      files=("$@")
      break
    fi
    args+=("$1")
    shift
  done
  "${args[@]}" >out.txt 2>err.txt
  local said
  said=$(cat out.txt err.txt "${files[@]}" 2>/dev/null)
  if [[ -z $said ]]; then
    echo "FAIL $what: said nothing"
    failures=$((failures + 1))
  elif grep -qP '\p{Cyrillic}' <<<"$said"; then
    echo "FAIL $what: Russian words left:"
    grep -P '\p{Cyrillic}' <<<"$said" | head -5
    failures=$((failures + 1))
  fi
}

for program in "$check" "$merge" "$split" ${window:+"$window"}; do
  name=$(basename "$program")
  expect_english "$name --help" "$program" --language en --help
  expect_english "$name --version" "$program" --language=en --version
  expect_english "$name: an unknown option" "$program" --language en --bogus
  expect_english "$name: a missing value" "$program" --language en --language
done

l=(--language en)
expect_english "check: no path" "$check" "${l[@]}"
expect_english "check: a wrong encoding" "$check" "${l[@]}" --log-encoding koi8
expect_english "check: an empty log folder" "$check" "${l[@]}" --log-dir '' a.dv
expect_english "check: an empty export" "$check" "${l[@]}" --csv '' a.dv
expect_english "check: a missing log folder" "$check" "${l[@]}" --log-dir missing/x a.dv
expect_english "check: an export over the input" "$check" "${l[@]}" --log-dir . --csv a.dv a.dv
expect_english "check: an export over a recording" "$check" "${l[@]}" --log-dir . --csv b.dv a.dv
expect_english "check: two exports one file" "$check" "${l[@]}" --log-dir . --csv x --json x a.dv
mkdir logs1 && expect_english "check: paths of every kind" "$check" "${l[@]}" --log-dir logs1 \
  --include-clean --duration a.dv cut.dv missing.dv empty notes.txt ntsc.dv -- logs1/*.log
mkdir logs2 && expect_english "check: the exports" "$check" "${l[@]}" --log-dir logs2 --quiet \
  --csv x.csv --json x.json --map x.html a.dv cut.dv -- logs2/*.log x.csv x.json x.html
mkdir logs3 && expect_english "check: all formats" "$check" "${l[@]}" --log-dir logs3 \
  --all-formats --duration ntsc.dv -- logs3/*.log
# The map's contact sheet and --frames on a file with two damaged frames (STA 0Ah in a video
# block), and --frames' refusals.
/usr/bin/python3 - a.dv damaged.dv <<'PY'
import sys
data = bytearray(open(sys.argv[1], "rb").read())
for frame in (0, 1):
    at = frame * 144000 + 7 * 80 + 3
    data[at] = (data[at] & 0x0F) | 0xA0
open(sys.argv[2], "wb").write(data)
PY
mkdir logs4 pictures
expect_english "check: the contact sheet and pictures" "$check" "${l[@]}" --log-dir logs4 --quiet \
  --map sheet.html --frames pictures damaged.dv -- logs4/*.log sheet.html
# Drawn where the build has the pictures' module.
if [[ -e $(dirname "$check")/quorvel-pictures.so ]] &&
  { [[ ! -s pictures/damaged_000001.png ]] || ! grep -q '<h3>Damaged frames: all 2' sheet.html; }; then
  echo "FAIL check: no contact sheet or pictures"
  failures=$((failures + 1))
fi
expect_english "check: --frames-plain alone" "$check" "${l[@]}" --frames-plain a.dv
expect_english "check: an empty pictures' folder" "$check" "${l[@]}" --frames '' a.dv
expect_english "check: a missing pictures' folder" "$check" "${l[@]}" --frames missing a.dv
if [[ $(head -c 4 logs1/*.log) != "File" ]] || ! grep -q $'\r$' logs1/*.log; then
  echo "FAIL check: the English log is not UTF-8 lines ending in CR LF"
  failures=$((failures + 1))
fi

expect_english "merge: no output" "$merge" "${l[@]}" a.dv b.dv
expect_english "merge: one capture" "$merge" "${l[@]}" -o out.dv a.dv
expect_english "merge: a missing capture" "$merge" "${l[@]}" -o out.dv a.dv missing.dv
expect_english "merge: a capture twice" "$merge" "${l[@]}" -o out.dv a.dv a.dv
expect_english "merge: a capture without frames" "$merge" "${l[@]}" -o out.dv a.dv notes.txt
expect_english "merge: other formats" "$merge" "${l[@]}" -o out.dv a.dv ntsc.dv
expect_english "merge: over a capture" "$merge" "${l[@]}" -o b.dv a.dv cut.dv
expect_english "merge: a whole merge" "$merge" "${l[@]}" -o out.dv --report r.txt --json r.json \
  a.dv cut.dv -- r.txt r.json
expect_english "merge: the output exists" "$merge" "${l[@]}" -o out.dv a.dv cut.dv

expect_english "split: no capture" "$split" "${l[@]}"
expect_english "split: a wrong container" "$split" "${l[@]}" --to avi a.dv
expect_english "split: a wrong rule" "$split" "${l[@]}" --at never a.dv
expect_english "split: a wrong table" "$split" "${l[@]}" --table t.txt a.dv
expect_english "split: a missing capture" "$split" "${l[@]}" -o pieces missing.dv
expect_english "split: a missing folder" "$split" "${l[@]}" -o missing/x a.dv
expect_english "split: no frames" "$split" "${l[@]}" -o . notes.txt
expect_english "split: a dry run" "$split" "${l[@]}" --dry-run --table t.json a.dv -- t.json
mkdir pieces && expect_english "split: a whole split" "$split" "${l[@]}" -o pieces --checksums \
  a.dv cut.dv
expect_english "split: the pieces exist" "$split" "${l[@]}" -o pieces a.dv

if ((failures > 0)); then
  echo "$failures outputs with Russian words"
  exit 1
fi
echo "every output in English"
