-- A figure as nested tables, flattened into placed circles and written as one line.
local function tree(d)
  if d == 0 then return {"circle", 1.0} end
  return {"join", {"move", -1.0, d, tree(d - 1)}, {"move", 1.0, d, tree(d - 1)}}
end
local out = {}
local function flatten(fig, x, y)
  local kind = fig[1]
  if kind == "circle" then
    out[#out + 1] = string.format('{"kind":"circle", "r":%.17g, "x":%.17g, "y":%.17g, "color":"white", "rot":0.0}', fig[2], x, y)
  elseif kind == "move" then
    flatten(fig[4], x + fig[2], y + fig[3])
  else
    flatten(fig[2], x, y)
    flatten(fig[3], x, y)
  end
end
flatten(tree(tonumber(arg[1])), 0.0, 0.0)
print("FIG: [" .. table.concat(out, ",") .. "]")
