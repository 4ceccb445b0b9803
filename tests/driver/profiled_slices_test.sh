#!/bin/sh
# With the profiler on, slices of a text by numbers are counted under the
# name as called, on both paths (the compile path's direct slice steps aside
# for the profiled call).
# Usage: profiled_slices_test.sh KEST_SCRIPT KEST_SCRIPT_INTERP
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
cat > "$dir/slices.kest" <<'KEST'
bind start = do {
  open_window(16, 16, "t")
  bind s = str_repeat("hé", 3000)
  bind n = 0
  bind i = 0
  while i < 10 {
    if str_slice(s, i, 1) == "é" { bind n = n + 1 }
    if substr(s, i, 1) == "é" { bind n = n + 1 }
    bind i = i + 1
  }
  println(n)
  present()
}
KEST
fail=0
for run in "$1" "$2"; do
  SDL_VIDEODRIVER=dummy KEST_FPS_CAP=0 KEST_PROFILE=1 KEST_PROFILE_EVERY=1 \
    "$run" "$dir/slices.kest" > "$dir/out" 2> "$dir/err"
  status=$?
  if [ "$status" -ne 0 ] || [ "$(cat "$dir/out")" != "10" ] ||
     ! grep -Eq '^│ str_slice +10 +10\.0 ' "$dir/err" ||
     ! grep -Eq '^│ substr +10 +10\.0 ' "$dir/err"; then
    echo "$run: status $status, stdout: $(cat "$dir/out"), stderr: $(cat "$dir/err")"; fail=1
  fi
done
exit $fail
