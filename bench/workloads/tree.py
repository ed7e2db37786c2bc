import json, sys
sys.setrecursionlimit(100_000)
# A figure as nested tuples, flattened into placed circles and written as one JSON line.
def tree(d):
    if d == 0:
        return ("circle", 1.0)
    return ("join", ("move", -1.0, float(d), tree(d - 1)), ("move", 1.0, float(d), tree(d - 1)))
def flatten(fig, x, y, out):
    kind = fig[0]
    if kind == "circle":
        out.append({"kind": "circle", "r": fig[1], "x": x, "y": y, "color": "white", "rot": 0.0})
    elif kind == "move":
        flatten(fig[3], x + fig[1], y + fig[2], out)
    else:
        flatten(fig[1], x, y, out)
        flatten(fig[2], x, y, out)
objs = []
flatten(tree(int(sys.argv[1])), 0.0, 0.0, objs)
print("FIG: " + json.dumps(objs))
