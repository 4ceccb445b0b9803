#!/bin/bash
# Big generated programs give the same output on both paths, with exit status
# 0: an entry of 20,000 statements of every kind (bindings, branches, loops,
# lists shared and changed, texts, calls), a list literal of 160,000 items
# and a call of 900,000 arguments. A long compiled entry that returns
# half-way runs nothing after the return.
# Usage: big_programs_test.sh KEST_SCRIPT KEST_SCRIPT_INTERP [ARGUMENTS]
# (ARGUMENTS: the call's count, 900,000 unless given; the sanitizer build,
# where compiling such a call takes many minutes, gives fewer.)
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT

awk -v n=20000 'BEGIN {
  print "fn add(a) { return a + 5 }"
  print "bind start = do {"
  print "  bind total = 0  bind count = 0  bind xs = [1, 2, 3]  bind s = \"\""
  for (i = 0; i < n; i++) {
    m = i % 10
    if (m == 0) printf "  bind v%d = %d * 3 + 1\n", i, i
    else if (m == 1) printf "  bind total = total + v%d\n", i - 1
    else if (m == 2) printf "  if total > %d { bind count = count + 1 } else { bind count = count - 2 }\n", i * 7
    else if (m == 3) printf "  bind xs = list_push(xs, total %% 7)\n"
    else if (m == 4) printf "  bind ys%d = xs\n", i
    else if (m == 5) printf "  bind xs = list_set(xs, 0, %d)\n", i
    else if (m == 6) printf "  bind j = 0  while j < 3 { bind j = j + 1  bind total = total + j }\n"
    else if (m == 7) printf "  if %d %% 20 == 7 { bind s = s + \"ab\" }\n", i
    else if (m == 8) printf "  bind total = total - add(%d) + len(xs)\n", i % 13
    else printf "  if %d %% 1000 == 9 { println(total, \" \", count, \" \", len(xs), \" \", len(s), \" \", ys%d[0], \" \", xs[0]) }\n", i, i - 5
  }
  print "  println(\"end \", total, \" \", count, \" \", xs[0], \" \", ys4[0], \" \", ys19994[0])"
  print "}"
}' > "$dir/entry.kest"

awk -v n=8000 'BEGIN {
  print "fn check(x) { return x > 3000 }"
  print "bind start = do {"
  print "  bind total = 0"
  for (i = 0; i < n; i++) {
    printf "  bind total = total + %d\n", i % 5
    if (i == 5000) print "  if check(total) { println(\"returned at \", total)  return 1 }"
  }
  print "  println(\"not reached\")"
  print "}"
}' > "$dir/return.kest"

awk -v n=160000 'BEGIN {
  printf "bind start = do {\n  bind x = 7\n  bind data = ["
  for (i = 0; i < n; i++) {
    if (i % 40000 == 1) item = "x"
    else if (i % 50000 == 2) item = "\"text\""
    else if (i % 60000 == 3) item = "true"
    else item = sprintf("%d.5", i % 1000)
    printf "%s%s", (i ? ", " : ""), item
  }
  print "]"
  print "  bind s = 0  bind i = 4"
  print "  while i < 30000 { bind s = s + data[i]  bind i = i + 1 }"
  print "  println(len(data), \" \", s, \" \", data[1], \" \", data[2], \" \", data[3], \" \", data[159999])"
  print "}"
}' > "$dir/literal.kest"

awk -v n="${3:-900000}" 'BEGIN {
  printf "bind start = do {\n  bind x = 3\n  println("
  for (i = 0; i < n; i++) printf "%s%s", (i ? ", " : ""), (i == int(n / 2) ? "x" : i % 10)
  print ")\n}"
}' > "$dir/arguments.kest"

fail=0
# A return ends a compiled entry quietly (the interpreter path refuses a
# top-level return): the pieces after it never run.
out=$("$1" "$dir/return.kest" 2>&1)
status=$?
if [ "$status" -ne 0 ] || [ "$out" != "returned at 10000" ]; then
  echo "return: status $status, output: $(head -c 300 <<<"$out")"
  fail=1
fi
for name in entry literal arguments; do
  "$1" "$dir/$name.kest" > "$dir/$name.compiled" 2> "$dir/$name.compiled.err"
  compiled=$?
  "$2" "$dir/$name.kest" > "$dir/$name.interp" 2> "$dir/$name.interp.err"
  interp=$?
  if [ "$compiled" -ne 0 ] || [ "$interp" -ne 0 ] ||
     ! cmp -s "$dir/$name.compiled" "$dir/$name.interp" || [ ! -s "$dir/$name.interp" ]; then
    echo "$name: status $compiled (compiled), $interp (interpreter)"
    head -c 300 "$dir/$name.compiled.err" "$dir/$name.interp.err"
    diff <(head -c 2000 "$dir/$name.compiled") <(head -c 2000 "$dir/$name.interp") | head -20
    fail=1
  fi
done
exit $fail
