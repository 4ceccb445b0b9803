#!/bin/bash
# When no thread can be made (a process limit), a program large enough for the
# compile path's worker threads still compiles and runs, on the calling thread.
# Needs root to run the scripts as an unprivileged user under `prlimit --nproc=1`.
# Usage: no_threads_test.sh KEST_SCRIPT KEST_SCRIPT_INTERP
if [ "$(id -u)" -ne 0 ] || ! command -v setpriv > /dev/null || ! command -v prlimit > /dev/null; then
  echo "needs root, setpriv and prlimit: skipped"
  exit 77
fi
set -- "$(realpath "$1")" "$(realpath "$2")"
as_nobody() { setpriv --reuid=65534 --regid=65534 --clear-groups "$@"; }
if ! as_nobody test -x "$1"; then
  echo "the test programs cannot be run by an unprivileged user here: skipped"
  exit 77
fi
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
chmod 755 "$dir"
{
  for f in $(seq 0 63); do printf 'fn f%d(a) {\n  bind s = a + %d\n  return s * 2\n}\n' "$f" "$f"; done
  printf 'bind start = do {\n  bind t = 0\n'
  for f in $(seq 0 63); do printf '  bind t = t + f%d(1)\n' "$f"; done
  printf '  println(t)\n}\n'
} > "$dir/many.kest"
chmod 644 "$dir/many.kest"
# The leak checker's own thread could not start either.
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0"
fail=0
for exe in "$1" "$2"; do
  out=$(cd "$dir" && as_nobody prlimit --nproc=1 "$exe" many.kest 2> "$dir/err")
  status=$?
  if [ "$status" -ne 0 ] || [ "$out" != "4160" ]; then
    echo "$(basename "$exe"): status $status, output: $out"
    cat "$dir/err"
    fail=1
  fi
done
exit $fail
