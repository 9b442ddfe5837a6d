# The sieve of Eratosthenes over 8190 flags, a hundred times; prints
# the primes found by all the passes together.


def sieve(passes):
    flags = [0] * 8191
    total = 0
    for _ in range(passes):
        count = 0
        for i in range(8191):
            flags[i] = 1
        for i in range(8191):
            if flags[i]:
                prime = i + i + 3
                k = i + prime
                while k <= 8190:
                    flags[k] = 0
                    k += prime
                count += 1
        total += count
    return total


print(sieve(100))
