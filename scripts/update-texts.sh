#!/usr/bin/env bash
# Makes po/quorvel.pot again from the marked texts of the program code, and brings every
# po/<language>.po up to it (msgmerge): new texts come in untranslated, changed ones fuzzy, for
# the translator. Run after changing a text the user reads.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
source scripts/texts-common.sh
text_sources | xgettext_marked --files-from=- --output=po/quorvel.pot
shopt -s nullglob
for po in po/*.po; do
  msgmerge --quiet --update --backup=none --add-location=file --sort-by-file "$po" po/quorvel.pot
done
