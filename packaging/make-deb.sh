#!/usr/bin/env bash
# Makes the Debian package of Pictavo from a build folder and checks it with lintian.
#   make-deb.sh BUILD_FOLDER OUT_FOLDER      -> OUT_FOLDER/pictavo_<version>_<arch>.deb
# The package is the build's `cmake --install --strip` under /usr, with the documentation Debian
# asks for; its dependencies are those of the libraries the binaries really link (dpkg-shlibdeps)
# plus the Qt platform plug-ins that Qt loads at run time. It has no maintainer scripts: the
# desktop database, the MIME database and the icon cache are refreshed by the file triggers of
# desktop-file-utils, shared-mime-info and the icon cache's package. Run by ./pictavo.sh package.
set -euo pipefail
HERE=$(cd "$(dirname "$(readlink -f "$0")")" && pwd)
build=$(cd "${1:?usage: make-deb.sh BUILD_FOLDER OUT_FOLDER}" && pwd)
mkdir -p "${2:?usage: make-deb.sh BUILD_FOLDER OUT_FOLDER}"
out=$(cd "$2" && pwd)
umask 022

version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
date=$(sed -n 's/^set(PICTAVO_RELEASE_DATE \(.*\))$/\1/p' "$HERE/CMakeLists.txt")
arch=$(dpkg --print-architecture)
[ -n "$version" ] && [ -n "$date" ] || { echo "make-deb: no version or release date found" >&2; exit 1; }
work=$out/deb-work
pkg=$work/debian/pictavo
rm -rf "$work"
mkdir -p "$pkg"

DESTDIR=$pkg cmake --install "$build" --prefix /usr --strip >"$out/install.log"

# Documentation: copyright, changelog, and compressed manual pages.
doc=$pkg/usr/share/doc/pictavo
mkdir -p "$doc"
cp "$HERE/copyright" "$doc/copyright"
{
  echo "pictavo ($version) unstable; urgency=medium"
  echo
  echo "  * Release $version: the desktop application and pictavo-render,"
  echo "    installed as a Debian package."
  echo
  echo " -- Pictavo developers <packages@pictavo.org>  $(LC_ALL=C date -u -d "$date 12:00" '+%a, %d %b %Y %H:%M:%S +0000')"
} | gzip -9n >"$doc/changelog.gz"
find "$pkg/usr/share/man" -type f -name '*.[0-9]' -exec gzip -9n {} +
# Files are read-only for all but root; only programs are executable.
find "$pkg" -type d -exec chmod 0755 {} +
find "$pkg" -type f -exec chmod 0644 {} +
chmod 0755 "$pkg/usr/bin/"*

# Dependencies of every ELF file; our own libraries are found in the package tree itself.
elf=()
while IFS= read -r -d '' f; do
  [ "$(head -c4 "$f" | od -An -c | tr -d ' ')" = '177ELF' ] && elf+=("$f")
done < <(find "$pkg" -type f -print0)
mkdir -p "$pkg/DEBIAN"
printf 'Source: pictavo\n\nPackage: pictavo\nArchitecture: any\n' >"$work/debian/control"
(cd "$work" && dpkg-shlibdeps -Tdebian/substvars -l"debian/pictavo/usr/lib/pictavo" \
   -l"debian/pictavo/usr/lib/pictavo/dll" "${elf[@]#"$work/"}" 2>"$out/shlibdeps.log") ||
  { cat "$out/shlibdeps.log" >&2; exit 1; }
# Our own libraries carry no versioned names, which dpkg-shlibdeps notes for each; other notes show.
grep -v "can't extract name and version from library name" "$out/shlibdeps.log" >&2 || true
depends=$(sed -n 's/^shlibs:Depends=//p' "$work/debian/substvars")
[ -n "$depends" ] || { echo "make-deb: dpkg-shlibdeps found no dependencies" >&2; exit 1; }

cat >"$pkg/DEBIAN/control" <<CONTROL
Package: pictavo
Version: $version
Architecture: $arch
Maintainer: Pictavo developers <packages@pictavo.org>
Installed-Size: $(du -sk --apparent-size "$pkg/usr" | cut -f1)
Depends: $depends, qt6-qpa-plugins
Recommends: fonts-dejavu-core, fonts-liberation2, qt6-image-formats-plugins
Section: video
Priority: optional
Homepage: https://pictavo.org/
Description: turn pictures, videos, music and captions into a movie
 Pictavo is a desktop movie-authoring tool. Collect pictures, video clips,
 music and captions, arrange them on a storyboard or a timeline with a
 transition after every clip, set per-clip effects (crop, rotation,
 pan-and-zoom motion, colour and pixel effects, fades, volume), preview, save
 the arrangement as a project file and convert it into a movie file by an
 output profile.
 .
 The package also holds pictavo-render, which converts projects and folders
 of pictures and video clips into movies from the command line.
CONTROL
(cd "$pkg" && find usr -type f -print0 | LC_ALL=C sort -z | xargs -0 md5sum >DEBIAN/md5sums)
chmod 0644 "$pkg/DEBIAN/control" "$pkg/DEBIAN/md5sums"

deb=$out/pictavo_${version}_$arch.deb
rm -f "$out"/pictavo_*.deb
dpkg-deb --root-owner-group -Zxz --build "$pkg" "$deb" >/dev/null
echo "make-deb: built $deb" >&2

if command -v lintian >/dev/null; then
  # Errors fail; warnings are shown.
  lintian --fail-on error --tag-display-limit 0 "$deb" >&2 || { echo "make-deb: lintian reports errors" >&2; exit 1; }
else
  echo "make-deb: lintian is not installed; the package is not checked" >&2
fi
