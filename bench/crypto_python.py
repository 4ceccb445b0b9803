#!/usr/bin/env python3
"""Times ML-KEM-768 and ML-DSA-65 with the Python `cryptography` package
(OpenSSL underneath) and prints operations per second, for comparison with
the crypto benchmarks of kest-bench (bench/crypto_bench.cpp).

With --kest PATH it also runs PATH (a kest-bench executable) on the same
operations and prints the ratio kest / OpenSSL of the time per operation."""

import argparse
import json
import subprocess
import time

from cryptography.hazmat.primitives.asymmetric import mldsa, mlkem


def per_second(fn, min_time=1.0):
    """Operations per second of fn, measured for at least min_time seconds."""
    count = 0
    start = time.perf_counter()
    while True:
        for _ in range(50):
            fn()
        count += 50
        elapsed = time.perf_counter() - start
        if elapsed >= min_time:
            return count / elapsed


def python_figures():
    seeds = iter(range(1 << 30))
    kem_key = mlkem.MLKEM768PrivateKey.generate()
    kem_public = kem_key.public_key()
    _, kem_ct = kem_public.encapsulate()
    kem_public_bytes = kem_public.public_bytes_raw()
    dsa_key = mldsa.MLDSA65PrivateKey.generate()
    dsa_public = dsa_key.public_key()
    message = bytes(32)
    signature = dsa_key.sign(message)
    return {
        "MlKem768KeyGen": per_second(lambda: mlkem.MLKEM768PrivateKey.from_seed_bytes(next(seeds).to_bytes(64, "little"))),
        "MlKem768Encaps": per_second(lambda: kem_public.encapsulate()),
        # Like the kest benchmark and the hybrid builtins, from the key's bytes:
        # a parsed key object keeps H(ek) and the expanded matrix.
        "MlKem768EncapsFromBytes": per_second(
            lambda: mlkem.MLKEM768PublicKey.from_public_bytes(kem_public_bytes).encapsulate()),
        "MlKem768Decaps": per_second(lambda: kem_key.decapsulate(kem_ct)),
        "MlDsa65KeyGen": per_second(lambda: mldsa.MLDSA65PrivateKey.from_seed_bytes(next(seeds).to_bytes(32, "little"))),
        "MlDsa65Sign": per_second(lambda: dsa_key.sign(message)),
        "MlDsa65Verify": per_second(lambda: dsa_public.verify(signature, message)),
    }


def kest_figures(path):
    out = subprocess.run(
        [path, "--benchmark_filter=MlKem|MlDsa", "--benchmark_format=json"],
        check=True, capture_output=True, text=True).stdout
    figures = {}
    for b in json.loads(out)["benchmarks"]:
        seconds = b["real_time"] * {"ns": 1e-9, "us": 1e-6, "ms": 1e-3, "s": 1.0}[b["time_unit"]]
        figures[b["name"].removeprefix("BM_")] = 1.0 / seconds
    return figures


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--kest", help="path of kest-bench")
    args = parser.parse_args()
    py = python_figures()
    kest = kest_figures(args.kest) if args.kest else {}
    if kest:
        kest.setdefault("MlKem768EncapsFromBytes", kest.get("MlKem768Encaps"))
    print(f"{'operation':<24} {'openssl/s':>11} {'kest/s':>11} {'time ratio':>10}")
    for name, rate in py.items():
        if name in kest:
            print(f"{name:<24} {rate:>11.0f} {kest[name]:>11.0f} {rate / kest[name]:>9.2f}x")
        else:
            print(f"{name:<24} {rate:>11.0f}")


if __name__ == "__main__":
    main()
