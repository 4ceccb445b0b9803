#!/bin/bash
# A long flat chain of two-operand operations (`1 + 1 + ...`, 10,000 terms)
# is not nesting: it parses, compiles and runs on both paths, in a function, a
# loop and a text, and (2,000 terms) in a closure, comparisons and `||`; on a
# stack of 256 KiB too, so no pass walks it by recursion.
# Usage: long_chains_test.sh KEST_SCRIPT KEST_SCRIPT_INTERP
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
rest=$(seq 1 9999)  # the operands after the first
more() { printf " $1%.0s" $rest; }  # " OP OPERAND" 9,999 times
# Chains of 2,000: a lifted closure stays under the compile path's statement
# limit, and compiled comparisons and `||` make many blocks.
fewer() { printf " $1%.0s" $(seq 1 1999); }
{
  printf 'fn times(x) {\n  return x%s\n}\n' "$(more '+ x')"
  printf 'bind start = do {\n'
  printf '  println(1%s)\n' "$(more '+ 1')"
  printf '  println(times(2))\n'
  printf '  println((|y| y%s)(3))\n' "$(fewer '* 1')"
  printf '  bind s = "a"%s\n  println(len(s))\n' "$(more '+ "b"')"
  printf '  bind t = 0\n  bind i = 0\n  while i < 3 {\n'
  printf '    bind t = t + 1%s\n    bind i = i + 1\n  }\n  println(t)\n' "$(more '- 0')"
  printf '  println(1 < 2%s)\n' "$(fewer '== true')"
  printf '  println(false%s)\n' "$(fewer '|| (1 > 0)')"
  printf '}\n'
} > "$dir/long.kest"
expected=$'10000\n20000\n3\n10000\n3\ntrue\ntrue'
fail=0
# The compile path also with no statement limit, so that every function is compiled.
for stack in 256 8192; do
  for run in "$1" "$2" "limit $1"; do
    limit=6000
    exe=$run
    if [ "${run#limit }" != "$run" ]; then
      limit=1000000
      exe=${run#limit }
    fi
    out=$( (ulimit -s "$stack" && KEST_JIT_MAXSTMTS=$limit exec "$exe" "$dir/long.kest") 2> "$dir/err")
    status=$?
    if [ "$status" -ne 0 ] || [ "$out" != "$expected" ]; then
      echo "ulimit -s $stack, $(basename "$exe"), statement limit $limit: status $status, output:"
      echo "$out"
      head -c 2000 "$dir/err"
      fail=1
    fi
  done
done
exit $fail
