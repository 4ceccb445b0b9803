#!/bin/bash
# Without a loadable SDL library the program still starts and runs: the
# microphone, pads and music fall back as with no device, and a window fails
# to open with the loader's reason. SDL is hidden inside a private mount
# namespace; skips (77) where one cannot be made.
# Usage: no_sdl_test.sh KEST_SCRIPT KEST_SCRIPT_INTERP
lib=$(readlink -f /usr/lib/x86_64-linux-gnu/libSDL2-2.0.so.0)
[ -f "$lib" ] || exit 77
unshare -rm sh -c "mount --bind /dev/null '$lib'" 2>/dev/null || exit 77
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
cat > "$dir/main.kest" <<'KEST'
bind start = do {
  println(mic_open())
  println(pad_count(), " ", pad_poll(), " ", gamepad_rumble(1, 1))
  println(music_note(0, 60, 0.1, 0.5))
  println(open_window(64, 48, "no sdl"))
}
KEST
fail=0
for exe in "$1" "$2"; do
  SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy unshare -rm sh -c \
    "mount --bind /dev/null '$lib' && exec '$exe' '$dir/main.kest'" > "$dir/out" 2> "$dir/err"
  status=$?
  if [ "$status" -gt 1 ] || [ "$(head -n 3 "$dir/out")" != "$(printf '0\n0 0 ()\n()')" ] ||
     ! grep -q "^mic_open failed: no default audio input device$" "$dir/err" ||
     ! grep -q "^music engine init failed (no music playback): no output device$" "$dir/err" ||
     ! grep -q "^error\[runtime\]: cannot open window: .*libSDL2-2.0.so.0" "$dir/err"; then
    echo "$(basename "$exe"): status $status"
    cat "$dir/out" "$dir/err"
    fail=1
  fi
done
exit $fail
