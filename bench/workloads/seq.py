import sys
sys.setrecursionlimit(1_000_000)
# Sequences as cons cells (head, tail), None for the empty one.
def build(n):
    return None if n == 0 else (n, build(n - 1))
def rng(a, b, step):
    cells = None
    xs = []
    while a <= b:
        xs.append(a)
        a += step
    for x in reversed(xs):
        cells = (x, cells)
    return cells
def total(s):
    return 0 if s is None else s[0] + total(s[1])
if sys.argv[1] == "build":
    print(total(build(int(sys.argv[2]))))
else:
    print(total(rng(1, int(sys.argv[2]), 1)))
