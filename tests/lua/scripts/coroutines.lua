-- Coroutines through the interpreter loop: yields from nested calls and loops, resume values.
local co = coroutine.create(function(a, b)
  local c = coroutine.yield(a + b)
  local d, e = coroutine.yield(c * 2)
  return d + e
end)
local ok, v = coroutine.resume(co, 1, 2)
assert(ok and v == 3)
ok, v = coroutine.resume(co, 10)
assert(ok and v == 20)
ok, v = coroutine.resume(co, 3, 4)
assert(ok and v == 7)
ok, v = coroutine.resume(co)
assert(not ok and v == "cannot resume dead coroutine")

-- yield from a nested script call, inside loops of every kind
local function deep(n) if n == 0 then coroutine.yield("bottom") return "up" end return deep(n - 1) end
local gen = coroutine.wrap(function()
  for i = 1, 3 do coroutine.yield(i) end
  local j = 0
  while j < 2 do j = j + 1; if j == 1 then continue end coroutine.yield("w" .. j) end
  for _, s in ipairs({"a", "b"}) do coroutine.yield(s) end
  coroutine.yield(deep(5))
  return "end"
end)
local seen = {}
for _ = 1, 9 do seen[table.getn(seen) + 1] = tostring(gen()) end
assert(table.concat(seen, ",") == "1,2,3,w2,a,b,bottom,up,end")

-- a generator driving a generic for
local function range(n)
  return coroutine.wrap(function() for i = 1, n do coroutine.yield(i, i * i) end end)
end
local sum = 0
for i, sq in range(4) do sum = sum + sq end
assert(sum == 30)

-- errors inside a coroutine end it with the message
local bad = coroutine.create(function() local t = nil; return t.x end)
ok, v = coroutine.resume(bad)
assert(not ok and string.find(v, "attempt to index local `t' (a nil value)", 1, true))
assert(coroutine.status(bad) == "dead")

-- yielding across a metamethod is refused
local mt = {__index = function(t, k) return coroutine.yield(k) end}
local across = coroutine.create(function() return setmetatable({}, mt).key end)
ok, v = coroutine.resume(across)
assert(not ok and string.find(v, "attempt to yield across metamethod/C-call boundary", 1, true))
print("coroutines", table.concat(seen, " "), sum)
