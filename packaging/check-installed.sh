#!/usr/bin/env bash
# Checks an installed Pictavo: the files in the system's places and the installed programs at work.
#   check-installed.sh ROOT [--system] [--demo]
# ROOT is the folder holding usr/ ("/" for the system). Without --system the tree is a throw-away
# root: the desktop, MIME and icon caches that the system's triggers make are made inside it and the
# desktop queries look only there. --demo renders the whole demo (tools/demo.sh) with the installed
# pictavo-render; else a two-picture slideshow. The window runs offscreen (QT_QPA_PLATFORM), with
# its own XDG folders. Exits non-zero after listing every failed check.
set -uo pipefail
HERE=$(cd "$(dirname "$(readlink -f "$0")")" && pwd)
SRC=$(dirname "$HERE")
root=${1:?usage: check-installed.sh ROOT [--system] [--demo]}
shift
system=false demo=false
for a in "$@"; do
  case "$a" in --system) system=true ;; --demo) demo=true ;; *) echo "unknown argument $a" >&2; exit 2 ;; esac
done
usr=${root%/}/usr
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }
note() { echo "check-installed: $*" >&2; }

scratch=$(mktemp -d "${TMPDIR:-/tmp}/pictavo-check.XXXXXX")
trap 'rm -rf "$scratch"' EXIT
export QT_QPA_PLATFORM=offscreen XDG_CONFIG_HOME=$scratch/config XDG_DATA_HOME=$scratch/data \
  XDG_CACHE_HOME=$scratch/cache XDG_STATE_HOME=$scratch/state
export XDG_RUNTIME_DIR=$scratch/runtime
mkdir -p "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"

# ---- the files
for f in bin/pictavo bin/pictavo-render; do
  [ -f "$usr/$f" ] && [ ! -L "$usr/$f" ] && [ -x "$usr/$f" ] || fail "$usr/$f is not an executable file"
done
extra=$(ls "$usr/bin" 2>/dev/null | grep -vxE 'pictavo|pictavo-render' | tr '\n' ' ')
$system || [ -z "$extra" ] || fail "bin/ holds more than the two programs: $extra"
app=$usr/lib/pictavo
for f in libFFEngine.so PtVideoSource.so PtTextSource.so PtAudioSource.so PtFileRenderer.so \
         dll/libTavoData.so PlugDll/libPictavoMui.so PlugDll/libSaveOptionXml.so; do
  [ -f "$app/$f" ] || fail "$app/$f is missing"
done
[ "$(readlink -f "$app/sys/soft/Pictavo")" = "$(readlink -f "$usr/share/pictavo")" ] ||
  fail "$app/sys/soft/Pictavo does not lead to $usr/share/pictavo"
for f in share/pictavo/config.xml share/pictavo/Profile share/pictavo/pictavo.png \
         share/applications/pictavo.desktop share/mime/packages/pictavo-project.xml \
         share/metainfo/org.pictavo.Pictavo.metainfo.xml share/bash-completion/completions/pictavo-render; do
  [ -e "$usr/$f" ] || fail "$usr/$f is missing"
done
for page in pictavo pictavo-render; do
  ls "$usr/share/man/man1/$page.1"* >/dev/null 2>&1 || fail "the manual page $page(1) is missing"
done
# PNG width and height are the big-endian words at bytes 16 and 20.
png_size() { od -An -tu1 -j16 -N8 "$1" | awk '{print $1*16777216+$2*65536+$3*256+$4 "x" $5*16777216+$6*65536+$7*256+$8}'; }
for icon in apps/pictavo mimetypes/application-x-pictavo-project; do
  for s in 48 128 256; do
    f=$usr/share/icons/hicolor/${s}x$s/$icon.png
    if [ -f "$f" ]; then [ "$(png_size "$f")" = "${s}x$s" ] || fail "$f is $(png_size "$f"), not ${s}x$s"
    else fail "$f is missing"; fi
  done
  grep -q '<svg' "$usr/share/icons/hicolor/scalable/$icon.svg" 2>/dev/null || fail "the scalable icon $icon.svg is missing"
done
grep -qx 'Exec=pictavo %f' "$usr/share/applications/pictavo.desktop" &&
  grep -qx 'Icon=pictavo' "$usr/share/applications/pictavo.desktop" ||
  fail "the desktop entry does not start the installed pictavo with its themed icon"
# Run paths lead only to the installation itself.
if command -v readelf >/dev/null; then
  while IFS= read -r -d '' f; do
    [ "$(head -c4 "$f" | od -An -c | tr -d ' ')" = '177ELF' ] || continue
    rp=$(readelf -d "$f" | sed -n 's/.*PATH).*\[\(.*\)\]/\1/p')
    tr ':' '\n' <<<"$rp" | grep -v '^$' | grep -qv '^\$ORIGIN' && fail "$f has the run path $rp"
  done < <(find "$usr/bin/pictavo" "$usr/bin/pictavo-render" "$app" -type f -print0)
fi
if command -v desktop-file-validate >/dev/null; then
  out=$(desktop-file-validate "$usr/share/applications/pictavo.desktop" 2>&1) || fail "desktop-file-validate: $out"
fi
if command -v appstreamcli >/dev/null; then
  out=$(appstreamcli validate --no-net --no-color "$usr/share/metainfo/org.pictavo.Pictavo.metainfo.xml" 2>&1) ||
    fail "appstreamcli validate: $out"
fi

# ---- the programs
ver=$("$usr/bin/pictavo" --version 2>&1) && [[ "$ver" == "pictavo "[0-9]* ]] || fail "pictavo --version: $ver"
profiles=$("$usr/bin/pictavo-render" --list-profiles 2>&1)
grep -q 'WebM VP9/Opus 720p' <<<"$profiles" || fail "the installed pictavo-render lists no profiles: $profiles"

# The modules that the installed programs load must come from the installation (LD_DEBUG names
# every object the loader initialises).
loaded_elsewhere() {
  local real_app f
  real_app=$(readlink -f "$app")
  grep -o 'calling init: .*' | sed 's/calling init: //' | grep -E '/(dll|PlugDll)/|/Pt[A-Za-z]*\.so|FFEngine' |
    while IFS= read -r f; do f=$(readlink -f "$f"); [[ "$f" == "$real_app"/* ]] || echo "$f"; done
}

if $demo; then
  note "rendering the demo with $usr/bin/pictavo-render"
  demo_out=$scratch/demo
  if PICTAVO_RENDER=$usr/bin/pictavo-render PICTAVO_DEMO_DIR=$demo_out LD_DEBUG=files LD_DEBUG_OUTPUT=$scratch/ld-render \
      "$SRC/tools/demo.sh" --quiet >"$scratch/render.log" 2>&1; then
    movie=$demo_out/pictavo-demo.mp4 project=$demo_out/pictavo-demo.ptprj
  else
    fail "the installed pictavo-render could not render the demo: $(tail -5 "$scratch/render.log")"
  fi
else
  mkdir -p "$scratch/pictures"
  cp "$SRC/resources/samples/Sunrise.jpg" "$SRC/resources/samples/Aurora.jpg" "$scratch/pictures/"
  movie=$scratch/show.mp4 project=$scratch/show.ptprj
  LD_DEBUG=files LD_DEBUG_OUTPUT=$scratch/ld-render "$usr/bin/pictavo-render" --quiet --slideshow "$scratch/pictures" \
    --picture-seconds 4 --size 320x180 -o "$movie" --save-project "$project" >"$scratch/render.log" 2>&1 ||
    fail "the installed pictavo-render could not render a slideshow: $(tail -5 "$scratch/render.log")"
fi
if [ -n "${movie:-}" ] && [ -s "$movie" ]; then
  if command -v ffprobe >/dev/null; then
    d=$(ffprobe -v error -show_entries format=duration -of csv=p=0 "$movie")
    awk -v d="$d" 'BEGIN { exit !(d > 1) }' || fail "the rendered movie lasts '$d' seconds"
  fi
  elsewhere=$(cat "$scratch"/ld-render.* 2>/dev/null | loaded_elsewhere | sort -u)
  [ -z "$elsewhere" ] || fail "the installed pictavo-render loaded modules from elsewhere: $elsewhere"
else
  fail "no movie from the installed pictavo-render"
fi

# The window opens the rendered project offscreen and closes again.
if [ -n "${project:-}" ] && [ -f "$project" ]; then
  LD_DEBUG=files LD_DEBUG_OUTPUT=$scratch/ld-window timeout 120 "$usr/bin/pictavo" --quit-after-start "$project" \
    >"$scratch/window.log" 2>&1
  rc=$?
  [ $rc -eq 0 ] || fail "the installed pictavo did not start and close (exit $rc): $(tail -5 "$scratch/window.log")"
  elsewhere=$(cat "$scratch"/ld-window.* 2>/dev/null | loaded_elsewhere | sort -u)
  [ -z "$elsewhere" ] || fail "the installed pictavo loaded modules from elsewhere: $elsewhere"
  grep -q 'calling init: .*libPictavoMui.so' "$scratch"/ld-window.* 2>/dev/null ||
    fail "the installed pictavo did not load its main window module"
fi

# ---- the desktop: the MIME type and the default application of project files
if ! command -v xdg-mime >/dev/null || ! command -v update-mime-database >/dev/null ||
   ! command -v update-desktop-database >/dev/null; then
  note "xdg-utils, shared-mime-info or desktop-file-utils missing: the desktop's view is not checked"
else
  if ! $system; then
    # What the triggers of shared-mime-info and desktop-file-utils do on a system.
    update-mime-database "$usr/share/mime" >/dev/null 2>&1 || fail "update-mime-database failed"
    update-desktop-database "$usr/share/applications" || fail "update-desktop-database failed"
  fi
  dirs=$([ "$system" = true ] && echo /usr/local/share:/usr/share || echo "$usr/share")
  default=$(XDG_DATA_DIRS=$dirs xdg-mime query default application/x-pictavo-project 2>&1)
  [ "$default" = pictavo.desktop ] || fail "xdg-mime names '$default' for project files, not pictavo.desktop"
  grep -q '^application/x-pictavo-project:\*\.ptprj' "$usr/share/mime/globs" 2>/dev/null ||
    fail "the MIME database has no *.ptprj glob"
  grep -q '^application/x-pictavo-project:application-x-pictavo-project' "$usr/share/mime/icons" 2>/dev/null ||
    fail "the MIME database names no icon for project files"
fi

[ "$failures" -eq 0 ] && note "the installation under $root is complete and works"
exit $((failures > 0))
