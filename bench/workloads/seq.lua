-- Sequences as cons cells {head, tail}, nil for the empty one.
local function build(n)
  if n == 0 then return nil end
  return {n, build(n - 1)}
end
local function rng(a, b, step)
  local xs = {}
  while a <= b do xs[#xs + 1] = a; a = a + step end
  local cells = nil
  for i = #xs, 1, -1 do cells = {xs[i], cells} end
  return cells
end
local function total(s)
  if s == nil then return 0 end
  return s[1] + total(s[2])
end
if arg[1] == "build" then print(total(build(tonumber(arg[2]))))
else print(total(rng(1, tonumber(arg[2]), 1))) end
