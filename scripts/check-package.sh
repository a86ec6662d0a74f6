#!/usr/bin/env bash
# Checks the Debian package made by scripts/package-deb.sh: lintian (no errors, no warnings),
# the desktop entry and the AppStream metainfo validated, and, as root, the package installed
# with apt without its recommended packages and tried by a new user - quorvel-check from PATH
# writes its log to ~/Documents/DV quorvel and reads ~/.config/quorvel/settings.ini, the window
# starts on an X display and checks the files of its command line into the same folder,
# quorvel-check --frames draws a damaged frame through the installed pictures' module, the
# completions load - and all the window and the module need found among the package's Depends;
# then the package and the user removed again.
# That changes the machine: run it where that is fine (CI does).
# Usage: scripts/check-package.sh [PACKAGE.deb]
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
scripts/install-packages.sh lintian desktop-file-utils appstream xvfb xauth
version=$(sed -n 's/^project(quorvel VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
deb=$(realpath "${1:-dist/quorvel_${version}_$(dpkg --print-architecture).deb}")

lintian --fail-on error,warning "$deb"
tree=$(mktemp -d)
user=quorvel-package-check
cleanup() {
  rm -rf "$tree"
  if [ "$(id -u)" -eq 0 ]; then
    userdel -r "$user" 2>/dev/null || true
    apt-get remove -y -qq quorvel >/dev/null 2>&1 || true
  fi
}
trap cleanup EXIT
dpkg-deb -x "$deb" "$tree"
desktop-file-validate "$tree"/usr/share/applications/*.desktop
appstreamcli validate-tree --no-net "$tree"

if [ "$(id -u)" -ne 0 ]; then
  echo "not root: the package was not installed"
  exit 0
fi
# Without the recommended packages, as apt may be set to: the package's Depends must hold all
# that its programs need.
DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "$deb" >/dev/null
useradd -m "$user"
cp tests/data/pal.dv tests/data/pal.avi "$tree"
# A copy of pal.dv whose first frame's first video block is damaged (STA 7), for the pictures.
cp tests/data/pal.dv "$tree/damaged.dv"
printf '\x70' | dd of="$tree/damaged.dv" bs=1 seek=563 conv=notrunc status=none
chmod -R a+rX "$tree"
# As the new user, in a login shell: the programs come from PATH. The window starts on an X
# display through the toolkit's xcb plugin, as on a desktop, checks its command line's files,
# and leaves the list of files it has mapped in ~/window-maps.
cat >"$tree/new-user.sh" <<'USER'
set -euo pipefail
tree=$1
mkdir -p ~/.config/quorvel
printf '[common]\nincludenormal=1\n' > ~/.config/quorvel/settings.ini
log=$(quorvel-check --quiet "$tree/pal.dv")
case $log in ~/'Documents/DV quorvel/quorvel - '*.log) ;; *) echo "log in $log"; exit 1;; esac
grep -q 'pal.dv - ' "$log"  # the clean file's line: the settings were read
rm "$log"
# The pictures' module found from /usr/bin, drawing the damaged frame.
mkdir ~/pictures
if quorvel-check --quiet --no-log --csv /dev/null --frames ~/pictures "$tree/damaged.dv"; then
  echo "the damaged frame not found"
  exit 1
fi
[[ -s ~/pictures/damaged_000000.png ]]
xvfb-run -a bash -c '
  quorvel "$1/pal.dv" "$1/pal.avi" 2>/dev/null & window=$!
  for _ in $(seq 300); do
    if grep -qs "pal.avi - " ~/"Documents/DV quorvel"/*.log; then break; fi
    sleep 0.1
  done
  sed -n "s|^[^/]*/|/|p" /proc/$window/maps | sort -u > ~/window-maps
  kill $window' - "$tree"
grep -q 'pal.avi - ' ~/'Documents/DV quorvel'/*.log
if [[ -f /usr/share/bash-completion/bash_completion ]]; then
  # bash-completion finds the completion of each program by its name.
  bash --norc --noprofile -c 'source /usr/share/bash-completion/bash_completion
    for program in quorvel quorvel-check quorvel-merge quorvel-split; do
      __load_completion $program && complete -p $program >/dev/null
    done'
fi
USER
su - "$user" -c "bash '$tree/new-user.sh' '$tree'"

# The package a file is installed by; with /usr merged, dpkg may know it by its /lib name.
owner() {
  local path name
  for path in "$1" "$(realpath "$1")"; do
    for name in "$path" "${path#/usr}"; do
      dpkg-query -S "$name" 2>/dev/null | sed -n '1s/[:,].*//p' | grep . && return
    done
  done
  return 1
}
# What the window needed to start - the program, the toolkit's plugins and the fonts it mapped,
# and the libraries they link - and what the checker's pictures need - its module and the
# libraries it links - must come with the package's Depends, whatever else this machine has
# installed.
mapfile -t started < <(printf "%s\n" /usr/bin/quorvel /usr/bin/quorvel-check
  dpkg -L quorvel | grep '/quorvel/quorvel-pictures\.so$'
  grep -E '/plugins/.*\.so$|\.(ttf|otf|pfb)$' "/home/$user/window-maps")
mapfile -t needed < <(printf '%s\n' "${started[@]}"
  for file in "${started[@]}"; do
    [[ $file == *.so || $file == /usr/bin/* ]] && ldd "$file" | grep -o '/[^ ]*'
  done | sort -u)
depends=$(apt-cache depends --recurse --installed --no-recommends --no-suggests --no-conflicts \
  --no-breaks --no-replaces --no-enhances quorvel | grep -v '^ ')
lacking=0
for file in "${needed[@]}"; do
  package=$(owner "$file") || package="no package"
  if ! grep -qxF "$package" <<<"$depends"; then
    echo "the programs need $file, from $package, which is not among quorvel's Depends"
    lacking=1
  fi
done
((lacking == 0))
echo "$deb: installed without recommends, used by a new user, removed"
