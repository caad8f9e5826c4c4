-- Creating closures and calling them; upvalue access.
local function make_counter()
  local n = 0
  return function(k) n = n + k; return n end
end
local total = 0
for i = 1, 1000000 do
  local c = make_counter()
  c(i); c(1)
  total = total + c(0)
end
local adders = {}
for i = 1, 100 do adders[i] = function(x) return x + i end end
local v = 0
for r = 1, 50000 do
  for i = 1, 100 do v = adders[i](v) end
end
print(total, v)
