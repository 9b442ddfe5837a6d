# Many calls of small functions with two arguments: three calls a step.


def add(a, b):
    return a + b


def mix(a, b):
    return (a * 3 + b) % 997


def pick(a, b):
    if a < b:
        return b
    return a


def calls(rounds):
    s = 0
    for r in range(rounds):
        for i in range(1000):
            s = mix(s, add(pick(i % 100, 37), r))
    return s


print(calls(500))
