#!/bin/sh
# Types "Hello" and Enter with xdotool into a script's window under a virtual
# X server; the script prints what it gathered with text_poll once Enter goes
# down. Usage: type_hello.sh KEST_BINARY SCRIPT. Skips (77) without xvfb-run
# or xdotool, except in continuous integration (CI=true).
set -u
if [ "${1:-}" != "--inner" ]; then
  for tool in xvfb-run xdotool; do
    if ! command -v "$tool" >/dev/null; then
      [ "${CI:-}" = true ] && exit 1
      exit 77
    fi
  done
  exec timeout 60 xvfb-run -a -s '-screen 0 640x480x24' sh "$0" --inner "$@"
fi
shift
binary=$1
script=$2
out=$(mktemp)
trap 'rm -f "$out"' EXIT
"$binary" "$script" >"$out" </dev/null &
pid=$!
window=$(timeout 20 xdotool search --sync --name '^kest-type-test$' | head -n 1)
if [ -z "$window" ]; then
  echo "the window did not appear" >&2
  kill "$pid" 2>/dev/null
  exit 1
fi
xdotool windowfocus --sync "$window"
sleep 0.3
xdotool type --delay 40 Hello
xdotool key Return
status=0
wait "$pid" || status=$?
if [ "$status" -ne 0 ]; then
  echo "the script ended with status $status" >&2
  exit 1
fi
printf 'Hello\n' | cmp -s - "$out" || {
  echo "expected \"Hello\", got:" >&2
  cat "$out" >&2
  exit 1
}
