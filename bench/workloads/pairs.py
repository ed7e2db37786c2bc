import sys
sys.setrecursionlimit(1_000_000)
# The sequence as cons cells (head, tail), None for the empty one; each head a pair.
def fst(p):
    return p[0]
def snd(p):
    return p[1]
def pairs(n):
    return None if n == 0 else ((n, n * n), pairs(n - 1))
def total(s):
    return 0 if s is None else fst(s[0]) + snd(s[0]) + total(s[1])
print(total(pairs(int(sys.argv[1]))))
