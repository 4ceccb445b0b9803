#!/bin/bash
# OpenSSL's libcrypto and FFTW are loaded on first use: without them the
# program still starts and runs, an Ed25519 check fails as unverified, and a
# hash stops the program with the loader's reason. The libraries are hidden
# inside a private mount namespace; skips (77) where one cannot be made.
# Usage: no_crypto_fft_test.sh KEST_SCRIPT KEST_SCRIPT_INTERP
crypto=$(readlink -f /usr/lib/x86_64-linux-gnu/libcrypto.so.3)
fftw=$(readlink -f /usr/lib/x86_64-linux-gnu/libfftw3f.so.3)
[ -f "$crypto" ] && [ -f "$fftw" ] || exit 77
hide="mount --bind /dev/null '$crypto' && mount --bind /dev/null '$fftw'"
unshare -rm sh -c "$hide" 2>/dev/null || exit 77
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
key=$(printf '%064d' 0)
signature=$(printf '%0128d' 0)
cat > "$dir/verify.kest" <<KEST
bind start = do {
  println(1)
  println(ed25519_verify("$key", "message", "$signature"))
}
KEST
cat > "$dir/hash.kest" <<'KEST'
bind start = do {
  println(crypto_hash("message"))
}
KEST
fail=0
for exe in "$1" "$2"; do
  unshare -rm sh -c "$hide && exec '$exe' '$dir/verify.kest'" > "$dir/out" 2> "$dir/err"
  status=$?
  if [ "$status" -ne 0 ] || [ "$(cat "$dir/out")" != "$(printf '1\nfalse')" ]; then
    echo "$(basename "$exe") verify: status $status"
    cat "$dir/out" "$dir/err"
    fail=1
  fi
  unshare -rm sh -c "$hide && exec '$exe' '$dir/hash.kest'" > "$dir/out" 2> "$dir/err"
  status=$?
  if [ "$status" -eq 0 ] ||
     ! grep -q "^crypto: the hash library could not be loaded: .*libcrypto.so.3" "$dir/err"; then
    echo "$(basename "$exe") hash: status $status"
    cat "$dir/out" "$dir/err"
    fail=1
  fi
done
exit $fail
