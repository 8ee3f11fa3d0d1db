#!/usr/bin/env bash
# `cmake --install` of the build into a scratch root under the prefix /usr: every file lands in its
# place and the installed programs work from there (packaging/check-installed.sh), away from the
# application folder.
#   install_test.sh <build folder> <scratch root>
set -uo pipefail
build=$1 root=$2
rm -rf "$root"
mkdir -p "$root"
if ! DESTDIR=$root cmake --install "$build" --prefix /usr >"$root.log" 2>&1; then
  echo "FAIL: cmake --install failed:" >&2
  tail -20 "$root.log" >&2
  exit 1
fi
bash "$(dirname "$0")/../check-installed.sh" "$root"
rc=$?
[ $rc -eq 0 ] && rm -rf "$root"
exit $rc
