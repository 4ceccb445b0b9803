#!/bin/sh
# Standard output that cannot be written: the compile path stops with its
# fatal line even when the output is small (it waits in the buffer until the
# end); the interpreter path's output builtins never fail.
# (Only the first line of the error output counts: the shell may add its own
# note of the abort.)
# Usage: stdout_full_test.sh KEST_SCRIPT KEST_SCRIPT_INTERP
[ -w /dev/full ] || { echo "no /dev/full: skipped"; exit 77; }
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
printf 'bind start = do {\n  println("hello")\n}\n' > "$dir/small.kest"
fail=0
"$1" "$dir/small.kest" > /dev/full 2> "$dir/err"
status=$?
expected='failed printing to stdout: No space left on device (os error 28)'
if [ "$status" -eq 0 ] || [ "$(head -n 1 "$dir/err")" != "$expected" ]; then
  echo "compile path: status $status, stderr: $(cat "$dir/err")"; fail=1
fi
"$2" "$dir/small.kest" > /dev/full 2> "$dir/err"
status=$?
if [ "$status" -ne 0 ] || [ -s "$dir/err" ]; then
  echo "interpreter path: status $status, stderr: $(cat "$dir/err")"; fail=1
fi
exit $fail
