#!/usr/bin/env bash
# Makes the program's icons from its drawing, ui/icons/quorvel.svg: the PNGs the Qt window
# carries (ui/icons/quorvel-SIZE.png) and the Windows icon (ui/win32/quorvel.ico). Their output
# is committed, so that a build needs neither tool; run this after changing the drawing.
# Usage: scripts/make-icons.sh
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
"$here/scripts/install-packages.sh" librsvg2-bin icoutils
icons=$here/ui/icons
sizes=(16 24 32 48 64 128 256)
for size in "${sizes[@]}"; do
  rsvg-convert -w "$size" -h "$size" -o "$icons/quorvel-$size.png" "$icons/quorvel.svg"
done
# The sizes Windows shows, up to 64 as bitmaps, which every Windows reads; 256 as PNG, as
# Windows Vista and later take it, to keep the file small.
icotool -c -o "$here/ui/win32/quorvel.ico" "$icons"/quorvel-{16,24,32,48,64}.png \
  -r "$icons/quorvel-256.png"
