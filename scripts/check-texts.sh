#!/usr/bin/env bash
# The programs' texts and their catalogues (run by CI): no Russian string literal in program
# code outside Tr, TrN and Mark, which would stay Russian in every language; po/quorvel.pot
# as the sources make it now; every po/<language>.po translating every text, by msgfmt's check.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
source scripts/texts-common.sh
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
status=0

# Every literal (-a) against the marked ones, each by the line it is on: a Russian one met
# only among the first is unmarked there, even when the same words are marked elsewhere.
text_sources >"$work/sources"
xgettext_marked --files-from="$work/sources" --output="$work/marked.pot"
located() { xgettext_marked --add-location=full --files-from="$work/sources" "$@" 2>/dev/null; }
located --output="$work/marked-lines.pot"
located --extract-all --output="$work/all.pot"
# The plural forms too, as msgids of their own (-a gives each literal its own msgid).
xgettext --language=C++ --from-code=UTF-8 --keyword= --keyword=TrN:2 --keyword=TrNLog:2 \
  --keyword=CountWords:2 --add-location=full --files-from="$work/sources" \
  --output="$work/plurals.pot" --force-po
export LC_ALL=C.UTF-8
# "file:line<TAB>msgid" for each place of each text.
places() {
  msgcat --no-wrap "$@" 2>/dev/null |
    awk '/^#: / { for (i = 2; i <= NF; i++) at[n++] = $i }
         /^msgid / { for (i = 0; i < n; i++) print at[i] "\t" $0; n = 0 }' | sort -u
}
unmarked=$(comm -23 <(places "$work/all.pot") \
  <(places "$work/marked-lines.pot" "$work/plurals.pot" | sort -u) | grep -P '\p{Cyrillic}' || true)
if [[ -n "$unmarked" ]]; then
  echo "check-texts: Russian texts outside Tr, TrN and Mark:" >&2
  echo "$unmarked" >&2
  status=1
fi

# The catalogue template as the sources make it (its creation date aside).
strip_date() { grep -v '^"POT-Creation-Date:' "$1"; }
if ! diff -u <(strip_date po/quorvel.pot) <(strip_date "$work/marked.pot") >&2; then
  echo "check-texts: po/quorvel.pot is stale: run scripts/update-texts.sh" >&2
  status=1
fi

# Each language: compiles, and translates every text of the template, none fuzzy.
shopt -s nullglob
for po in po/*.po; do
  stats=$(msgfmt --check --statistics -o /dev/null "$po" 2>&1) || status=1
  echo "$po: $stats"
  if [[ "$stats" == *untranslated* || "$stats" == *fuzzy* ]]; then
    echo "check-texts: $po lacks translations" >&2
    status=1
  fi
  missing=$(msgcmp --use-untranslated "$po" po/quorvel.pot 2>&1) || {
    echo "$missing" >&2
    echo "check-texts: $po lacks texts of po/quorvel.pot: run scripts/update-texts.sh" >&2
    status=1
  }
done
exit $status
