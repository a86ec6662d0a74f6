#!/usr/bin/env bash
# Checks the Debian package made by scripts/package-deb.sh: lintian (no errors, no warnings),
# the desktop entry and the AppStream metainfo validated, and, as root, the package installed
# with apt as a user would and tried by a new user - quorvel-check from PATH writes its log to
# ~/Documents/DV quorvel and reads ~/.config/quorvel/settings.ini, the window checks the files
# of its command line into the same folder - then the package and the user removed again.
# That changes the machine: run it where that is fine (CI does).
# Usage: scripts/check-package.sh [PACKAGE.deb]
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
scripts/install-packages.sh lintian desktop-file-utils appstream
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
DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "$deb" >/dev/null
useradd -m "$user"
cp tests/data/pal.dv tests/data/pal.avi "$tree"
chmod -R a+rX "$tree"
# As the new user, in a login shell: the programs come from PATH.
su - "$user" -c "set -e
  mkdir -p ~/.config/quorvel
  printf '[common]\nincludenormal=1\n' > ~/.config/quorvel/settings.ini
  log=\$(quorvel-check --quiet '$tree/pal.dv')
  case \$log in ~/'Documents/DV quorvel/quorvel - '*.log) ;; *) echo \"log in \$log\"; exit 1;; esac
  grep -q 'pal.dv - ' \"\$log\"  # the clean file's line: the settings were read
  rm \"\$log\"
  QT_QPA_PLATFORM=offscreen quorvel '$tree/pal.dv' '$tree/pal.avi' 2>/dev/null & window=\$!
  for _ in \$(seq 300); do
    if grep -qs 'pal.avi - ' ~/'Documents/DV quorvel'/*.log; then break; fi
    sleep 0.1
  done
  kill \$window
  grep -q 'pal.avi - ' ~/'Documents/DV quorvel'/*.log"
echo "$deb: installed, used by a new user, removed"
