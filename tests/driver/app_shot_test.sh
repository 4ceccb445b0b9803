#!/bin/sh
# Runs the real program with `--shot 30` in a fresh folder and checks that it
# saved a PNG screenshot of the whole 1360 x 820 window.
#   app_shot_test.sh WORK_DIR KEST xvfb|dummy
# With "xvfb" the program runs under a virtual X server (skipped, exit 77,
# when xvfb-run is missing, except in continuous integration where CI=true);
# with "dummy" it runs on SDL's dummy video driver.
set -u
work=$1 kest=$2 mode=$3
rm -rf "$work" && mkdir -p "$work" && cd "$work" || exit 1
case $mode in
  xvfb)
    if ! command -v xvfb-run >/dev/null; then [ "${CI:-}" = true ] && exit 1; exit 77; fi
    timeout 60 xvfb-run -a -s '-screen 0 1400x900x24' "$kest" --shot 30 </dev/null >out.txt || exit 1 ;;
  dummy)
    SDL_VIDEODRIVER=dummy timeout 60 "$kest" --shot 30 </dev/null >out.txt || exit 1 ;;
  *) echo "unknown mode $mode" >&2; exit 2 ;;
esac
# The program prints the path the screenshot builtin answered.
shot=$(tail -n 1 out.txt)
case $shot in
  screenshots/ss_*_shot_1360x820.png) ;;
  *) echo "unexpected screenshot path: $shot" >&2; exit 1 ;;
esac
[ -f "$shot" ] || { echo "no screenshot at $shot" >&2; exit 1; }
# The PNG signature, then the IHDR chunk: width and height, 4 bytes each,
# big-endian, at offsets 16 and 20.
signature=$(od -An -tx1 -N8 "$shot" | tr -d ' \n')
[ "$signature" = 89504e470d0a1a0a ] || { echo "not a PNG: $shot" >&2; exit 1; }
set -- $(od -An -tu1 -j16 -N8 "$shot")
width=$(( ($1 << 24) | ($2 << 16) | ($3 << 8) | $4 ))
height=$(( ($5 << 24) | ($6 << 16) | ($7 << 8) | $8 ))
if [ "$width" -ne 1360 ] || [ "$height" -ne 820 ]; then
  echo "screenshot is ${width} x ${height}, not 1360 x 820" >&2
  exit 1
fi
