#!/usr/bin/env bash
# Pictavo: set-up, build and test on Debian 12.
#   ./pictavo.sh build   installs what is missing, builds the application folder build/app
#   ./pictavo.sh test    builds the three configurations and runs the whole test suite
#   ./pictavo.sh tsan    builds the ThreadSanitizer configuration and runs its tests only
#   ./pictavo.sh asan-gui builds the sanitizer configuration and runs only its GUI tests
#   ./pictavo.sh bench   builds and runs the benchmarks under bench/
#   ./pictavo.sh run     starts the desktop application (./pictavo.sh run FILE.ptprj opens a project)
#   ./pictavo.sh desktop installs the menu entry, the icon and the .ptprj file type for this user
#   ./pictavo.sh package builds the Debian package build/package/pictavo_<version>_<arch>.deb
#   ./pictavo.sh setup   only installs the Debian packages
set -euo pipefail
cd "$(dirname "$(readlink -f "$0")")"
ROOT=$(pwd)

PACKAGES=(
  build-essential cmake ninja-build pkg-config ccache git
  qt6-base-dev qt6-multimedia-dev qt6-image-formats-plugins libgl-dev
  libavformat-dev libavcodec-dev libavfilter-dev libavutil-dev libswscale-dev libswresample-dev
  libpugixml-dev libsqlite3-dev sqlite3
  libgtest-dev libgmock-dev googletest libbenchmark-dev
  ffmpeg fontconfig fonts-dejavu-core fonts-liberation2 locales
  qt6-svg-dev dpkg-dev lintian man-db groff-base desktop-file-utils shared-mime-info xdg-utils
  appstream bash-completion
)

setup() {
  local missing=()
  for p in "${PACKAGES[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  echo "pictavo: installing ${missing[*]}" >&2
  local sudo=()
  [ "$(id -u)" -eq 0 ] || sudo=(sudo)
  "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get update -qq
  "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"
}

JOBS=$(nproc 2>/dev/null || echo 2)
export CCACHE_BASEDIR="$ROOT"
# Checkouts in other folders (worktrees) share cached objects: debug info then names the folder of
# the checkout that compiled first, which only matters to a debugger.
export CCACHE_NOHASHDIR="${CCACHE_NOHASHDIR:-1}"
export CCACHE_DIR="${CCACHE_DIR:-$HOME/.cache/pictavo-ccache}"

configure_and_build() { # dir, extra cmake args...
  local dir=$1; shift
  # Configure every time (quick when nothing changed): the top-level build adds a deliverable's
  # folder once it exists, which an existing build folder would otherwise not notice.
  cmake -S . -B "$dir" -G Ninja "$@" >/dev/null
  cmake --build "$dir" -j "$JOBS"
}

build() { configure_and_build build -DCMAKE_BUILD_TYPE=RelWithDebInfo; }
# AddressSanitizer and UBSan: every library and test, the GUI deliverables and their tests included
# (they run offscreen). The time the build took is printed.
build_asan() {
  local t0=$SECONDS
  configure_and_build build-asan -DCMAKE_BUILD_TYPE=Debug -DPICTAVO_SANITIZE=ON -DPICTAVO_SANITIZE_GUI=ON \
    -DPICTAVO_BUILD_BENCH=OFF
  echo "pictavo: the sanitizer build (build-asan) took $((SECONDS - t0)) s" >&2
}
# ThreadSanitizer: only the tests of the threaded libraries and what they load are built.
build_tsan() {
  cmake -S . -B build-tsan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPICTAVO_SANITIZE_THREAD=ON \
    -DPICTAVO_BUILD_BENCH=OFF >/dev/null
  cmake --build build-tsan -j "$JOBS" --target threaded_tests
}
run_tsan_tests() {
  echo "== tests of the threaded libraries under ThreadSanitizer ==" >&2
  ctest --test-dir build-tsan --output-on-failure -j "$JOBS" -L threaded
}

# The GUI tests (views, preview, panels, main window, undo, automatic save, lock, the engine's
# preview and export, the window renderer) in the sanitizer build, offscreen; the time the run
# took is printed.
run_asan_gui_tests() {
  local t0=$SECONDS rc=0
  echo "== GUI tests under AddressSanitizer and UndefinedBehaviorSanitizer ==" >&2
  ctest --test-dir build-asan --output-on-failure -j "$JOBS" -L gui || rc=1
  echo "pictavo: the GUI tests under the sanitizers took $((SECONDS - t0)) s" >&2
  return $rc
}

run_tests() {
  local rc=0
  echo "== tests (release build) ==" >&2
  ctest --test-dir build --output-on-failure -j "$JOBS" || rc=1
  echo "== unit tests under AddressSanitizer and UndefinedBehaviorSanitizer ==" >&2
  ctest --test-dir build-asan --output-on-failure -j "$JOBS" -L unit || rc=1
  run_asan_gui_tests || rc=1
  run_tsan_tests || rc=1
  return $rc
}

# ---- The installation: the Debian package, and the check of it that ends the test command.
package() {
  cmake --build build -j "$JOBS" --target pictavo_screenshots
  packaging/make-deb.sh build build/package
}
# Installs the package (into this machine on CI, else into a throw-away root), uses it, removes it.
install_check() {
  echo "== the Debian package: build, install, use, remove ==" >&2
  package
  packaging/install-check.sh build/package/pictavo_*.deb
}

cmd=${1:-build}
shift || true
case "$cmd" in
  setup) setup ;;
  build) setup; build; echo "pictavo: application folder is $ROOT/build/app" >&2 ;;
  test) setup; build; build_asan; build_tsan; run_tests; install_check ;;
  tsan) setup; build_tsan; run_tsan_tests ;;
  asan-gui) setup; build_asan; run_asan_gui_tests ;;
  bench)
    setup; build
    for b in build/bench/*; do [ -x "$b" ] && [ -f "$b" ] && { echo "== $b" >&2; "$b" "$@"; }; done ;;
  run)
    setup; build
    # A project named relative to the folder the script was started from (the script moved to the
    # checkout's folder).
    args=()
    for a in "$@"; do
      if [[ "$a" != /* && "$a" != -* && -e "$OLDPWD/$a" ]]; then args+=("$OLDPWD/$a"); else args+=("$a"); fi
    done
    exec build/app/pictavo "${args[@]}" ;;
  desktop)
    setup; build
    share=${XDG_DATA_HOME:-$HOME/.local/share}
    mkdir -p "$share/applications" "$share/mime/packages"
    cp build/app/share/applications/pictavo.desktop "$share/applications/"
    cp build/app/share/mime/packages/pictavo-project.xml "$share/mime/packages/"
    command -v update-mime-database >/dev/null && update-mime-database "$share/mime" || true
    command -v update-desktop-database >/dev/null && update-desktop-database "$share/applications" || true
    echo "pictavo: installed the menu entry and the .ptprj file type under $share" >&2 ;;
  package) setup; build; package ;;
  demo)
    setup; build
    if [ ! -x build/app/pictavo-render ]; then echo "pictavo: the demo needs the engine, which is not built yet" >&2; exit 1; fi
    exec "$ROOT/tools/demo.sh" "$@" ;;
  *) echo "usage: $0 {build|test|tsan|asan-gui|bench|run|desktop|package|demo|setup}" >&2; exit 2 ;;
esac
