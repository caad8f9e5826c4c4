-- Coroutines: create, resume, yield, status, wrap, values in both directions, generators.
local co = coroutine.create(function(a, b)
  print("start", a, b)
  local c = coroutine.yield(a + b)
  print("got", c)
  local d, e = coroutine.yield(c * 2)
  print("got", d, e)
  return "done", 99
end)
print(type(co), coroutine.status(co))
print(coroutine.resume(co, 1, 2))
print(coroutine.status(co))
print(coroutine.resume(co, 10))
print(coroutine.resume(co, "x", "y"))
print(coroutine.status(co))
print((coroutine.resume(co)))

local function range(n)
  return coroutine.wrap(function()
    for i = 1, n do coroutine.yield(i) end
  end)
end
local s = 0
for v in range(10) do s = s + v end
print(s)

local function permgen(a, n)
  if n == 0 then
    coroutine.yield(table.concat(a, ""))
  else
    for i = 1, n do
      a[n], a[i] = a[i], a[n]
      permgen(a, n - 1)
      a[n], a[i] = a[i], a[n]
    end
  end
end
local perms = {}
for p in coroutine.wrap(function() permgen({ "a", "b", "c" }, 3) end) do
  table.insert(perms, p)
end
table.sort(perms)
print(table.concat(perms, " "))

local producer = coroutine.create(function()
  local items = { "alpha", "beta", "gamma" }
  for i = 1, table.getn(items) do coroutine.yield(items[i]) end
  return nil
end)
while true do
  local ok, item = coroutine.resume(producer)
  if not item then break end
  print("consumed", item)
end
print(coroutine.status(producer))

local failing = coroutine.create(function() error({ code = 7 }) end)
local ok, err = coroutine.resume(failing)
print(ok, type(err), err.code, coroutine.status(failing))
local ok2 = coroutine.resume(failing)
print(ok2)

local self_status
local me = coroutine.create(function() self_status = coroutine.status(me_ref) end)
me_ref = me
coroutine.resume(me)
print(self_status)

local inner = coroutine.wrap(function()
  local outer = coroutine.wrap(function() coroutine.yield(1); coroutine.yield(2) end)
  coroutine.yield(outer() + 10)
  coroutine.yield(outer() + 20)
end)
print(inner(), inner())

local acc = coroutine.wrap(function(first)
  local total = first
  while true do
    local more = coroutine.yield(total)
    total = total + more
  end
end)
print(acc(1), acc(2), acc(3), acc(4))

local fib = coroutine.wrap(function()
  local a, b = 0, 1
  while true do coroutine.yield(a); a, b = b, a + b end
end)
local out = {}
for i = 1, 15 do out[i] = fib() end
print(table.concat(out, ","))
