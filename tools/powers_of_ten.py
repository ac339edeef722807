#!/usr/bin/env python3
"""Prints the extended (64-bit significand) values nearest to the powers of ten
that the constant parser scales by: 10^0..10^31, 10^(32 m) for m = 1..15 and
10^(512 m) for m = 1..9, as hex-float literals. Exact integer arithmetic,
rounding to nearest with ties to even."""


def nearest(j):
    n = 10**j
    e = n.bit_length() - 64
    if e <= 0:
        return n, 0
    q, r = divmod(n, 1 << e)
    half = 1 << (e - 1)
    if r > half or (r == half and q & 1):
        q += 1
    if q.bit_length() > 64:
        q >>= 1
        e += 1
    return q, e


if __name__ == "__main__":
    exponents = list(range(32)) + [32 * m for m in range(1, 16)] + [512 * m for m in range(1, 10)]
    for j in exponents:
        q, e = nearest(j)
        print(f"10^{j}: 0x{q:x}p{e}L")
