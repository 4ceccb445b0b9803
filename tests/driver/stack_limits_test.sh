#!/bin/bash
# Unbounded recursion ends with each path's depth error at any stack size,
# from 256 KiB to unlimited, never with a crash or by eating memory; so does
# recursion through a function whose frame of locals is larger than the
# room kept below the deepest compiled frame.
# Usage: stack_limits_test.sh KEST_SCRIPT KEST_SCRIPT_INTERP
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
printf 'fn down(n) { return down(n + 1) }\nbind start = do { down(0) }\n' > "$dir/down.kest"
# `main` is compiled whatever its length: 20,000 locals, all read at its end.
awk 'BEGIN {
  print "fn main(d) {"
  for (i = 0; i < 20000; i++) printf "  bind v%d = %d\n", i, i
  printf "  bind s = ["
  for (i = 0; i < 20000; i++) printf "%sv%d", (i ? ", " : ""), i
  print "]"
  print "  main(d + len(s))"
  print "}"
  print "bind start = do { main(0) }"
}' > "$dir/wide.kest"
fail=0
check() {  # stack-size exe expected-status expected-first-line [script]
  local status first
  ( ulimit -s "$1" && exec "$2" "$dir/${5:-down}.kest" ) > /dev/null 2> "$dir/err"
  status=$?
  first=$(head -n 1 "$dir/err")
  if [ "$status" -ne "$3" ] || [ "$first" != "$4" ]; then
    echo "ulimit -s $1, $(basename "$2"): status $status, first line: $first"
    fail=1
  fi
}
for size in 256 512 8192 unlimited; do
  check "$size" "$1" 101 "JIT panic: stack overflow in compiled code"
  check "$size" "$2" 1 "error[runtime]: call depth limit (1000) exceeded"
done
for size in 128 256; do
  check "$size" "$1" 101 "JIT panic: stack overflow in compiled code" wide
done
exit $fail
