#!/bin/sh
# Shows frames in a window under a virtual X server and checks that no OpenGL
# library was loaded for it. Usage: no_opengl.sh KEST_BINARY SCRIPT. Skips
# (77) without xvfb-run, except in continuous integration (CI=true).
set -u
if ! command -v xvfb-run >/dev/null; then
  [ "${CI:-}" = true ] && exit 1
  exit 77
fi
out=$(timeout 60 xvfb-run -a -s '-screen 0 640x480x24' "$1" "$2" </dev/null) || {
  echo "the script failed" >&2
  exit 1
}
[ "$out" = -1 ] || { echo "OpenGL was loaded (mapping at offset $out)" >&2; exit 1; }
