# A string workload over 1000 letters: counts of each letter, the place of
# the n-th "b", and a byte-by-byte search for a 6-letter piece of the text.


def nth(s, c, n):
    # Offset of the n-th byte c in s (n >= 1), or len(s) - 1 if there are fewer.
    p = -1
    for _ in range(n):
        p = s.find(c, p + 1)
        if p < 0:
            return len(s) - 1
    return p


def strings(rounds):
    x = 1
    text = bytearray(1000)
    for i in range(1000):
        x = (x * 13 + 7) % 2039
        text[i] = ord("a") + x % 4
    s = bytes(text)
    total = 0
    for r in range(rounds):
        for c in range(ord("a"), ord("d") + 1):
            total = (total + s.count(c) * (c - ord("a") + 1)) % 10007
        total = (total + nth(s, ord("b"), r % 50 + 1)) % 10007
        p = r * 7 % 994
        hits = 0
        for i in range(995):
            m = 0
            while m < 6:
                if s[i + m] != s[p + m]:
                    break
                m += 1
            if m == 6:
                hits += 1
        total = (total + hits * 100) % 10007
    return total


print(strings(1000))
