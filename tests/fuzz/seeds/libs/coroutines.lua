local co = coroutine.create(function(a, b)
  local c = coroutine.yield(a + b)
  local d, e = coroutine.yield(c * 2)
  error("inside")
end)
print(coroutine.resume(co, 1, 2))
print(coroutine.resume(co, 10))
print(coroutine.resume(co, 1, 2))
print(coroutine.resume(co))
print(coroutine.status(co))
local gen = coroutine.wrap(function() for i = 1, 10 do coroutine.yield(i) end end)
for i = 1, 12 do pcall(gen) end
pcall(coroutine.yield, 1)
local function nest(n) if n == 0 then return coroutine.yield("deep") end
  local c = coroutine.create(nest) return coroutine.resume(c, n - 1) end
pcall(nest, 100)
local forever = coroutine.create(function() while true do end end)
coroutine.resume(forever)
pcall(coroutine.resume, coroutine.running and coroutine.running() or co)
