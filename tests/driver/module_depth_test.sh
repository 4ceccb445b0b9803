#!/bin/bash
# A chain of `use` modules as deep as the limit runs; a deeper one, up to ten
# thousand files, ends with the depth error on both paths, never with a crash.
# Usage: module_depth_test.sh KEST_SCRIPT KEST_SCRIPT_INTERP
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
limit=256
make_chain() {  # directory length: main.kest uses m1, m1 uses m2, ...
  mkdir -p "$1"
  printf 'use "m1.kest"\nbind start = do { println(f%d()) }\n' "$2" > "$1/main.kest"
  for ((i = 1; i <= $2; i++)); do
    if ((i < $2)); then
      printf 'use "m%d.kest"\nfn f%d() { return %d }\n' $((i + 1)) "$i" "$i" > "$1/m$i.kest"
    else
      printf 'fn f%d() { return %d }\n' "$i" "$i" > "$1/m$i.kest"
    fi
  done
}
fail=0
check() {  # stack-size exe chain expected-status expected-first-line-of-stdout-or-stderr
  local status first
  ( cd "$dir/$3" && ulimit -s "$1" && exec "$2" main.kest ) > "$dir/out" 2> "$dir/err"
  status=$?
  if [ "$4" -eq 0 ]; then first=$(head -n 1 "$dir/out"); else first=$(head -n 1 "$dir/err"); fi
  if [ "$status" -ne "$4" ] || [ "$first" != "$5" ]; then
    echo "ulimit -s $1, $(basename "$2"), chain $3: status $status, first line: $first"
    fail=1
  fi
}
make_chain "$dir/$limit" "$limit"
make_chain "$dir/$((limit + 1))" $((limit + 1))
make_chain "$dir/10000" 10000
deep="error[runtime]: use: module depth limit ($limit) exceeded at"
for exe in "$1" "$2"; do
  check 8192 "$exe" "$limit" 0 "$limit"
  check 8192 "$exe" $((limit + 1)) 1 "$deep 'm$((limit + 1)).kest'"
  check 8192 "$exe" 10000 1 "$deep 'm$((limit + 1)).kest'"
  check unlimited "$exe" 10000 1 "$deep 'm$((limit + 1)).kest'"
done
exit $fail
