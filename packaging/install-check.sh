#!/usr/bin/env bash
# The package as a user gets it: installs the Debian package, checks the installation at work
# (check-installed.sh: the demo rendered with the installed pictavo-render, the installed pictavo
# started offscreen and closed, xdg-mime's default application of project files), removes the
# package (apt-get remove) and checks that nothing of it is left.
#   install-check.sh PACKAGE.deb
# Into the system itself only when run as root with CI=true (a throw-away CI machine) or with
# PICTAVO_INSTALL_CHECK=system; otherwise into a throw-away root (dpkg-deb -x), where the system's
# triggers are played by hand and apt's install and removal are skipped, as it says.
set -uo pipefail
HERE=$(cd "$(dirname "$(readlink -f "$0")")" && pwd)
deb=$(readlink -f "${1:?usage: install-check.sh PACKAGE.deb}")
mode=${PICTAVO_INSTALL_CHECK:-}
if [ -z "$mode" ]; then
  if [ "$(id -u)" -eq 0 ] && [ "${CI:-}" = true ]; then mode=system; else mode=root; fi
fi
say() { echo "install-check: $*" >&2; }

if [ "$mode" != system ]; then
  root=$(mktemp -d "${TMPDIR:-/tmp}/pictavo-root.XXXXXX")
  trap 'rm -rf "$root"' EXIT
  dpkg-deb -x "$deb" "$root" || exit 1
  say "installed into the throw-away root $root"
  say "SKIPPED: apt install and apt remove into this system (they run as root on CI, or here with PICTAVO_INSTALL_CHECK=system)"
  bash "$HERE/check-installed.sh" "$root" --demo
  exit $?
fi

[ "$(id -u)" -eq 0 ] || { say "installing into the system needs root"; exit 1; }
if dpkg-query -W -f='${Status}' pictavo 2>/dev/null | grep -q 'ok installed'; then
  say "a pictavo package is installed already; remove it first"
  exit 1
fi
export DEBIAN_FRONTEND=noninteractive
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }
files=$(dpkg-deb -c "$deb" | awk '{ sub(/^\./, "", $6); print $6 }' | grep -v '/$')

say "apt-get install $deb"
if ! apt-get install -y -qq --no-install-recommends "$deb" >/tmp/pictavo-install-check.log 2>&1; then
  tail -20 /tmp/pictavo-install-check.log >&2
  exit 1
fi
bash "$HERE/check-installed.sh" / --system --demo || fail "the installed package does not work"
man -w pictavo-render >/dev/null 2>&1 || fail "man does not find pictavo-render(1)"
bash -c 'source /usr/share/bash-completion/bash_completion 2>/dev/null; __load_completion pictavo-render; complete -p pictavo-render' \
  >/dev/null 2>&1 || fail "bash does not load the completion of pictavo-render"

# A plain removal, as a user does it: with no configuration files the package leaves no record.
say "apt-get remove pictavo"
apt-get remove -y -qq pictavo >>/tmp/pictavo-install-check.log 2>&1 || fail "apt-get remove failed"
status=$(dpkg-query -W -f='${Status}' pictavo 2>/dev/null)
[ -z "$status" ] || [[ "$status" == *not-installed ]] || fail "dpkg still records the package: $status"
left=$(while IFS= read -r f; do [ -e "$f" ] || [ -L "$f" ] && echo "$f"; done <<<"$files")
[ -z "$left" ] || fail "files left after the removal: $left"
for d in /usr/lib/pictavo /usr/share/pictavo /usr/share/doc/pictavo; do
  [ ! -e "$d" ] || fail "$d is left after the removal"
done
grep -qs pictavo /usr/share/applications/mimeinfo.cache && fail "the desktop database still names pictavo"
grep -qs 'x-pictavo-project' /usr/share/mime/globs2 && fail "the MIME database still knows project files"
default=$(xdg-mime query default application/x-pictavo-project 2>/dev/null)
[ -z "$default" ] || fail "xdg-mime still names '$default' for project files"
[ "$failures" -eq 0 ] && say "installed, used and removed without a trace"
exit $((failures > 0))
