#!/usr/bin/env python3
"""Computes the fingerprints that cf_fingerprint_test.cpp expects, independently of the C++ code:
MurmurHash2 with seed 1 over the input without tab, line feed, carriage return and space bytes."""


def fingerprint(data: bytes) -> int:
    data = bytes(b for b in data if b not in (9, 10, 13, 32))
    m, mask = 0x5BD1E995, 0xFFFFFFFF
    h = (1 ^ len(data)) & mask
    full = len(data) // 4 * 4
    for i in range(0, full, 4):
        k = int.from_bytes(data[i:i + 4], "little")
        k = (k * m) & mask
        k ^= k >> 24
        k = (k * m) & mask
        h = ((h * m) & mask) ^ k
    tail = data[full:]
    if tail:
        h ^= int.from_bytes(tail, "little")
        h = (h * m) & mask
    h ^= h >> 13
    h = (h * m) & mask
    h ^= h >> 15
    return h


CASES = {
    "empty": b"",
    "a": b"a",
    "ab": b"ab",
    "abc": b"abc",
    "abcd": b"abcd",
    "abcde": b"abcde",
    "only white space": b" \t\r\n \n",
    "text with CR LF tab space": b"{\r\n\t\"id\": \"mod\",\r\n  \"v\": 1\n}\n",
    "all byte values": bytes(range(256)),
    "high bytes, 1001 long": bytes((i * 37 + 11) % 256 for i in range(1001)),
}

if __name__ == "__main__":
    for name, data in CASES.items():
        print(f'{{"{name}", {fingerprint(data)}u}},')
