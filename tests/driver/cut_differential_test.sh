#!/bin/bash
# Whether a compiled function was cut into pieces, or translated with its
# locals in a frame (its few most used in loops kept in registers), never
# shows: the same programs, padded with N filler
# statements (or arguments, or items) below and above every size at which
# the compile path translates differently, print the same on the compile
# path. Infinities, NaNs, -0, whole numbers, texts, lists and truth values
# are made before the filler and read after it (and inside it).
# Shapes: a straight entry, an entry of many small loops, a loop body,
# nested loops, an if chain in a loop,
# a loop body of ifs, inner loops and new locals in branches,
# a call of many arguments to a user function and to a builtin, a long
# list literal of variables of every kind, alone and in a long loop body,
# and small hot loops (parallel lists changed in place, a growing text,
# pushes, loops three deep) in a loop with the filler, and after it in a
# function that returns from inside a loop and writes its parameter there;
# a function called many times with many locals, the filler in a branch
# never taken and short loops of 0 and 3 turns amid values that live across
# them; and one whose list reads, negations and arithmetic follow a long
# literal that is never built.
# The filler's own sums, which the cut does not change either, must match
# the interpreter's.
# Usage: cut_differential_test.sh KEST_SCRIPT KEST_SCRIPT_INTERP
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT

# shape n: the program of that shape with n filler units.
program() {
  awk -v shape="$1" -v n="$2" '
  function payload() {
    print "  bind a = 1000000000 * 1000000000  bind a = a * a  bind a = a * a  bind a = a * a"
    print "  bind a = a * a  bind big = a * a  bind nan = big - big  bind nz = 0 * -1"
    print "  bind whole = 7  bind t = \"te\" + \"xt\"  bind xs = [1, 2, 3]  bind flag = 3 > 2"
    print "  bind no = 2 > 3  bind neg = 0 - big  bind k = 4  bind s = 0"
  }
  function filler(i) {
    m = i % 6
    if (m == 0) return "bind s = s + max(k, 1)"
    if (m == 1) return "bind s = s - 1"
    if (m == 2) return sprintf("bind u%d = s * 2", i)
    if (m == 3) return "bind whole = whole + 2 - 2"
    if (m == 4) return "bind s = s + len(t)"
    return "bind s = s + twice(1)"
  }
  function report(tag) {
    printf "  println(\"%s \", big > 1, \" \", neg < 0, \" \", nan == nan, \" \", nan != nan, \" \", 1 / nz, \" \", 1 / neg)\n", tag
    printf "  println(\"%s \", big - big == big - big, \" \", t + \"!\", \" \", len(xs), \" \", xs[2], \" \", flag, \" \", no, \" \", whole)\n", tag
    print "  println(\"sum \", s)"
    print "  if flag { println(\"flag\") } else { println(\"no flag\") }"
    print "  if no { println(\"no\") } else { println(\"not no\") }"
    print "  if nz { println(\"nz\") } else { println(\"not nz\") }"
    print "  if nan { println(\"nan\") } else { println(\"not nan\") }"
  }
  # The filler in a loop run once (its registers would cost more than a
  # frame from a few hundred statements), the hot loops after it or, with
  # `inside`, at the end of its body.
  function filler_once(inside) {
    print "  bind once = 0"
    print "  while once < 1 {"
    for (i = 0; i < n; i++) print "    " filler(i)
    if (inside) hot()
    print "    bind once = once + 1"
    print "  }"
    if (!inside) hot()
  }
  function hot() {
    print "  bind vx = [0.5, 1.5, 2.5]  bind px = [1, 2, 3]  bind j = 0"
    print "  while j < 20 {"
    print "    bind q = 0"
    print "    while q < 3 {"
    print "      bind vx = list_set(vx, q, vx[q] + px[q] * 0.25)"
    print "      bind px = list_set(px, q, px[q] - vx[q] * 0.125)"
    print "      bind q = q + 1"
    print "    }"
    print "    bind j = j + 1"
    print "  }"
    print "  bind grown = \"\"  while len(grown) < 40 { bind grown = grown + \"ab\" }"
    print "  bind ys = []  bind h = 0"
    print "  while h < 10 { bind ys = list_push(ys, h * 1.5 + s % 3)  bind h = h + 1 }"
    print "  bind deep = 0  bind p = 0"
    print "  while p < 3 {"
    print "    bind r = 0"
    print "    while r < 3 {"
    print "      bind c = 0"
    print "      while c < 2 { bind deep = deep + p * r + c + twice(c) + ys[c]  bind c = c + 1 }"
    print "      bind r = r + 1"
    print "    }"
    print "    bind p = p + 1"
    print "  }"
    print "  println(\"hot \", vx[0], \" \", px[2], \" \", len(grown), \" \", ys[9], \" \", deep, \" \", q, \" \", j, \" \", whole, \" \", t, \" \", flag)"
  }
  BEGIN {
    print "fn twice(x) { return x * 2 }"
    print "fn pick(p, q, r) { return p + q + r }"
    if (shape == "fnloops") {
      print "fn hot(n0, stop) {"
      payload()
      filler_once(0)
      print "  bind i = 0"
      print "  while i < 100 {"
      print "    bind n0 = n0 + i + s * 0"
      print "    if i == stop { println(\"stop \", i, \" \", xs[1], \" \", whole)  return n0 }"
      print "    bind i = i + 1"
      print "  }"
      print "  println(\"sum \", s)"
      print "  return 0 - n0"
      print "}"
    }
    if (shape == "hotfn") {
      # Many locals, the filler in a branch never taken, short loops of 0
      # and 3 turns before and after values that live across them.
      print "fn hot(a0, turns) {"
      payload()
      for (i = 0; i < 12; i++) printf "  bind v%d = a0 * %d + 0.5\n", i, i + 1
      print "  if no {"
      for (i = 0; i < n; i++) print "    " filler(i)
      print "  }"
      print "  bind w = 0"
      print "  while w < turns { bind v0 = v0 + w  bind v5 = v5 * 2 - w  bind w = w + 1 }"
      for (i = 0; i < 20; i++) printf "  bind c%d = v%d - %d\n", i, i % 12, i
      print "  bind z = 0"
      print "  while z < turns { bind v1 = v1 + v0 * z  bind xs = list_set(xs, 1, z)  bind z = z + 1 }"
      print "  bind y = 0  while y < 0 { bind v2 = 0  bind y = y + 1 }"
      printf "  bind r = v0 + v1 + v2 + v5 + xs[1] + w + z"
      for (i = 0; i < 20; i++) printf " + c%d", i
      print ""
      print "  if !no { bind r = r + s + 1 }"
      print "  return r"
      print "}"
    }
    if (shape == "hotpiece") {
      # List reads, negations and arithmetic after a long literal that is
      # never built, in a function called many times.
      print "fn hot(a0, xs) {"
      print "  bind y = a0 % 7  bind no = a0 < 0"
      printf "  if a0 > 100000 { bind y = len(["
      for (i = 0; i < n; i++) printf "%s%d", (i ? ", " : ""), i % 10
      print "]) }"
      for (i = 0; i < 120; i++) {
        m = i % 4
        if (m == 0) printf "  bind y = xs[%d] + y\n", i % 4
        else if (m == 1) printf "  bind y = (y * 3 + xs[%d]) %% 10007\n", (i + 1) % 4
        else if (m == 2) print "  bind no = !no"
        else printf "  if no { bind y = y - xs[%d] * 0.5 }\n", i % 3
      }
      print "  return y"
      print "}"
    }
    print "bind start = do {"
    payload()
    if (shape == "entry") {
      for (i = 0; i < n; i++) {
        print "  " filler(i)
        if (i == int(n / 2)) report("mid")
      }
    } else if (shape == "loops") {
      for (i = 0; i < n; i++) printf "  for h in 0..2 { %s }\n", filler(i)
    } else if (shape == "loop") {
      print "  bind j = 0"
      print "  while j < 2 {"
      for (i = 0; i < n; i++) print "    " filler(i)
      print "    bind xs = list_set(xs, 0, j)  bind j = j + 1"
      print "  }"
    } else if (shape == "nested") {
      print "  for i in 0..2 {"
      print "    for h in 0..2 {"
      for (i = 0; i < n; i++) print "      " filler(i)
      print "    }"
      print "  }"
    } else if (shape == "ifs") {
      print "  bind j = 0"
      print "  while j < 2 {"
      for (i = 0; i < n; i++) printf "    if s %% 3 == %d { %s } else if flag { bind s = s + 1 }\n", i % 3, filler(i)
      print "    bind j = j + 1"
      print "  }"
    } else if (shape == "branches") {
      print "  bind j = 0"
      print "  while j < 2 {"
      for (i = 0; i < n; i++) {
        m = i % 4
        if (m == 0) printf "    if s %% 5 == %d { %s } else if flag { bind s = s - 1 } else { bind s = s + 2 }\n", i % 5, filler(i)
        else if (m == 1) printf "    for h in 0..3 { if h == 1 { %s } }\n", filler(i)
        else if (m == 2) print "    bind w = 0  while w < 2 { bind w = w + 1  if w == 2 { bind s = s + w } }"
        else printf "    if no { bind s = 0 } else { bind v%d = s * 3  bind s = s + v%d %% 4 }\n", i, i
      }
      print "    bind j = j + 1"
      print "  }"
    } else if (shape == "hotloops") {
      filler_once(1)
    } else if (shape == "fnloops") {
      print "  println(hot(5, 7), \" \", hot(1, 200))"
    } else if (shape == "hotfn" || shape == "hotpiece") {
      print "  bind total = 0  bind i = 0"
      print "  while i < 300 {"
      if (shape == "hotfn") print "    bind total = total + hot(i - 150, i % 4)"
      else print "    bind total = total + hot(i - 150, [i, 2.5, 0 - i, 7])"
      print "    bind i = i + 1"
      print "  }"
      print "  println(\"hot \", total)"
    } else if (shape == "usercall") {
      printf "  bind s = s + pick(whole, k, 3"
      for (i = 0; i < n; i++) printf ", \"t%d\"", i % 10
      print ")"
    } else if (shape == "builtincall") {
      printf "  bind s = s + max(k, whole"
      for (i = 0; i < n; i++) printf ", %s", (i % 3 == 0 ? "k" : i % 7)
      print ")"
    } else if (shape == "literal" || shape == "loopliteral") {
      split("t whole k big nan nz xs flag neg u twice(k) s", item, " ")
      if (shape == "loopliteral") {
        print "  bind j = 0"
        print "  while j < 2 {"
        for (i = 0; i < 900; i++) print "    " filler(i)
      }
      print "  bind u = s * 2"
      printf "  bind ys = ["
      for (i = 0; i < n; i++) printf "%s%s", (i ? ", " : ""), item[i % 12 + 1]
      print "]"
      print "  bind s = s + len(ys)"
      print "  println(\"items \", ys[0], ys[1], ys[2], ys[3], ys[4], ys[5], ys[6], ys[7], ys[8], ys[10])"
      print "  println(\"last \", ys[len(ys) - 1] == ys[11], \" \", ys[len(ys) - 3] == u, \" \", 1 / ys[5])"
      if (shape == "loopliteral") {
        print "    bind j = j + 1"
        print "  }"
      }
    }
    report("end")
    print "}"
  }'
}

# Filler sizes: below every threshold, and above the sizes at which a long
# function is cut into pieces or translated in frame mode.
fail=0
for shape in entry loops loop nested ifs branches hotloops fnloops usercall builtincall literal \
  loopliteral hotfn hotpiece; do
  case $shape in
    usercall|builtincall) sizes="3 40 4000 9000" ;;
    literal|loopliteral) sizes="12 48 6000" ;;
    entry) sizes="2 500 800 2500" ;;
    loops) sizes="2 30 100 1500" ;;
    hotloops|fnloops|hotfn) sizes="2 150 300 800 2500" ;;
    hotpiece) sizes="12 1000 2500" ;;
    *) sizes="2 150 300 800 2500" ;;
  esac
  first=""
  for n in $sizes; do
    program "$shape" "$n" > "$dir/$shape.$n.kest"
    "$1" "$dir/$shape.$n.kest" > "$dir/$shape.$n.out" 2>&1
    status=$?
    if [ "$status" -ne 0 ]; then
      echo "$shape with $n: status $status"
      head -c 300 "$dir/$shape.$n.out"
      fail=1
      continue
    fi
    # Outputs differ only in the filler's own sums.
    grep -v '^sum ' "$dir/$shape.$n.out" > "$dir/$shape.$n.cmp"
    "$2" "$dir/$shape.$n.kest" 2>&1 | grep '^sum ' > "$dir/$shape.$n.isum"
    if ! grep '^sum ' "$dir/$shape.$n.out" | cmp -s - "$dir/$shape.$n.isum"; then
      echo "$shape with $n: sums differ from the interpreter's"
      diff <(grep '^sum ' "$dir/$shape.$n.out") "$dir/$shape.$n.isum" | head -6
      fail=1
    fi
    if [ -z "$first" ]; then
      first=$n
    elif ! cmp -s "$dir/$shape.$first.cmp" "$dir/$shape.$n.cmp"; then
      echo "$shape: $first and $n differ"
      diff "$dir/$shape.$first.cmp" "$dir/$shape.$n.cmp" | head -20
      fail=1
    fi
  done
done
exit $fail
