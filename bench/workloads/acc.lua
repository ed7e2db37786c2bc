local function acc(n, a)
  if n == 0 then return a end
  return acc(n - 1, a + n)
end
print(acc(tonumber(arg[1]), 0))
