#!/usr/bin/env bash
# The manual pages pictavo(1) and pictavo-render(1) name exactly the options that the programs'
# --help names, the bash completion of pictavo-render offers exactly those of its --help, and the
# manual pages format without warnings. When this fails after an option was added, removed or
# renamed, change packaging/pictavo*.1 and packaging/pictavo-render.bash-completion to match.
#   docs_test.sh <application folder> <folder of the configured manual pages> <completion script>
set -uo pipefail
app=$1 man=$2 completion=$3
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }

# Options in a text: long ones (--name) and short ones (-x standing alone).
options() {
  grep -oE -- '(^|[^A-Za-z0-9-])--?[A-Za-z][A-Za-z-]*' | sed -E 's/^[^-]*//' |
    grep -E -- '^(--[a-z][a-z-]*|-[A-Za-z])$' | sort -u
}
# The text of a manual page with its escaped minus signs as plain ones, comments left out.
man_text() { grep -v '^\.\\"' "$1" | sed 's/\\-/-/g; s/\\f[BIRP]//g'; }

compare() { # what, expected list, actual list
  local missing extra
  missing=$(comm -23 <(echo "$2") <(echo "$3") | tr '\n' ' ')
  extra=$(comm -13 <(echo "$2") <(echo "$3") | tr '\n' ' ')
  [ -z "$missing" ] || fail "$1 lacks $missing"
  [ -z "$extra" ] || fail "$1 names $extra, which --help does not"
}

for prog in pictavo pictavo-render; do
  help=$("$app/$prog" --help) || fail "$prog --help failed"
  [ -n "$help" ] || fail "$prog --help printed nothing"
  expected=$(options <<<"$help")
  [ -n "$expected" ] || fail "no options found in $prog --help"
  page=$man/$prog.1
  if [ ! -f "$page" ]; then fail "no manual page $page"; continue; fi
  compare "manual page $prog.1" "$expected" "$(man_text "$page" | options)"
  # Formatting problems (unknown macros, bad escapes) are the formatter's warnings.
  if command -v man >/dev/null; then
    warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -E UTF-8 -l -Tutf8 -Z "$page" 2>&1 >/dev/null)
    [ -z "$warnings" ] || fail "manual page $prog.1 formats with warnings: $warnings"
    man -l -Tutf8 "$page" 2>/dev/null | grep -q "$prog" || fail "manual page $prog.1 does not format"
  else
    echo "note: man is not installed; the formatting of $prog.1 is not checked" >&2
  fi
done

# The completion: every option for "-", and profile names after --profile (quoted as one word).
render_help=$("$app/pictavo-render" --help)
offered=$(bash -c '
  source "$1"
  COMP_WORDS=("$2" -); COMP_CWORD=1; _pictavo_render
  printf "%s\n" "${COMPREPLY[@]}"' _ "$completion" "$app/pictavo-render" | sort -u)
compare "the bash completion" "$(options <<<"$render_help")" "$offered"
profile=$(bash -c '
  source "$1"
  COMP_WORDS=("$2" --profile "WebM"); COMP_CWORD=2; _pictavo_render
  printf "%s\n" "${COMPREPLY[@]}"' _ "$completion" "$app/pictavo-render")
grep -qxF 'WebM\ VP9/Opus\ 720p' <<<"$profile" ||
  fail "the bash completion does not offer the profile \"WebM VP9/Opus 720p\" after --profile (offered: $profile)"

[ "$failures" -eq 0 ] && echo "manual pages and completion match --help"
exit $((failures > 0))
