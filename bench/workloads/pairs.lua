-- The sequence as cons cells {head, tail}, nil for the empty one; each head a pair.
local function fst(p) return p[1] end
local function snd(p) return p[2] end
local function pairs(n)
  if n == 0 then return nil end
  return {{n, n * n}, pairs(n - 1)}
end
local function total(s)
  if s == nil then return 0 end
  return fst(s[1]) + snd(s[1]) + total(s[2])
end
print(total(pairs(tonumber(arg[1]))))
