#!/usr/bin/env bash
# Renders the demo movie from the sample media in resources/samples: twelve pictures and two video
# clips with their sound, every picture with its own motion, a different transition after every
# clip, five captions and the music beneath, about a minute at 1280 x 720. Prints where the movie
# is. Run by `./pictavo.sh demo`, which installs and builds first; extra arguments go to
# pictavo-render (for example --profile "WebM VP9/Opus 720p" -o build/demo/pictavo-demo.webm).
#   tools/demo.sh [pictavo-render options]
# PICTAVO_RENDER names another pictavo-render (an installed one), PICTAVO_DEMO_DIR another folder
# for the movie and the project (default build/demo).
set -euo pipefail
ROOT=$(cd "$(dirname "$(readlink -f "$0")")/.." && pwd)
APP=${PICTAVO_APP_DIR:-$ROOT/build/app}
SAMPLES=$ROOT/resources/samples
OUT=${PICTAVO_DEMO_DIR:-$ROOT/build/demo}

render=${PICTAVO_RENDER:-$APP/pictavo-render}
if [ ! -x "$render" ]; then
  echo "demo: $render is not built (run ./pictavo.sh demo)" >&2
  exit 1
fi

# The slideshow takes a folder's files in name order; links give the order of the show.
# The captions fall on clips 1, 3, 6, 9 and 12; the fourth tells of the video clip it shows over.
order=(Sunrise.jpg Aurora.jpg Seahorse.jpg Lantern.jpg Life.jpg Spiral.jpg Cells.jpg Bars.jpg
       Zoom.mp4 Spire.jpg Fractal.jpg Waves.jpg Countdown.mp4 Signal.jpg)
mkdir -p "$OUT"
media=$OUT/media
rm -rf "$media"
mkdir "$media"
n=0
for f in "${order[@]}"; do
  n=$((n + 1))
  ln -s "$SAMPLES/$f" "$media/$(printf '%02d' "$n")-$f"
done

movie=$OUT/pictavo-demo.mp4
args=(--slideshow "$media" --music "$SAMPLES/Promenade.mp3" --picture-seconds 6
      --caption "Pictavo" --caption "Pictures in motion" --caption "A transition after every clip"
      --caption "Video clips keep their sound" --caption "Made with pictavo-render"
      --save-project "$OUT/pictavo-demo.ptprj")
# An -o among the extra arguments names the movie instead.
for a in "$@"; do
  case "$a" in -o|--output|--output=*) movie= ;; esac
done
if [ -n "$movie" ]; then args+=(-o "$movie"); fi

start=$(date +%s)
"$render" "${args[@]}" "$@"
if [ -n "$movie" ]; then
  echo "demo: the movie is $movie (rendered in $(( $(date +%s) - start )) s; project $OUT/pictavo-demo.ptprj)"
fi
