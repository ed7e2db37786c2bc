import sys
sys.setrecursionlimit(1_000_000)
def acc(n, a):
    return a if n == 0 else acc(n - 1, a + n)
print(acc(int(sys.argv[1]), 0))
