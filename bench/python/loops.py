# Nested counting loops with arithmetic on an array of 100 ints.


def loops(rounds):
    a = [0] * 100
    for r in range(rounds):
        for i in range(100):
            for j in range(100):
                a[j] = (a[j] + i * j + r) % 1009
    total = 0
    for j in range(100):
        total = (total * 3 + a[j]) % 10007
    return total


print(loops(300))
