import sys
sys.setrecursionlimit(1_000_000)
def total(n):
    return 0 if n == 0 else n + total(n - 1)
print(total(int(sys.argv[1])))
