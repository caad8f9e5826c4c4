-- Closures, upvalues shared between functions, local functions and scoping.
local function counter()
  local n = 0
  return function() n = n + 1; return n end
end
local c1, c2 = counter(), counter()
print(c1(), c1(), c1(), c2(), c1())

local function pair()
  local v = 0
  local function get() return v end
  local function set(x) v = x end
  return get, set
end
local get, set = pair()
set(42)
print(get())
set(get() + 1)
print(get())

local fns = {}
for i = 1, 5 do
  local j = i
  fns[i] = function() return j * 10 end
end
print(fns[1](), fns[3](), fns[5]())

local acc = {}
local k = 1
while k <= 3 do
  local captured = k
  acc[k] = function(d) captured = captured + d; return captured end
  k = k + 1
end
print(acc[1](1), acc[1](1), acc[2](10), acc[3](100))

local function compose(f, g) return function(x) return f(g(x)) end end
local inc = function(x) return x + 1 end
local dbl = function(x) return x * 2 end
print(compose(inc, dbl)(5), compose(dbl, inc)(5))

local function curry(a) return function(b) return function(c) return a * 100 + b * 10 + c end end end
print(curry(1)(2)(3))

local function memo(f)
  local cache = {}
  return function(n)
    local v = cache[n]
    if v == nil then v = f(n); cache[n] = v end
    return v
  end
end
local calls = 0
local sq = memo(function(n) calls = calls + 1; return n * n end)
print(sq(4), sq(4), sq(5), calls)

local x = "outer"
do
  local x = "inner"
  print(x)
end
print(x)
local function shadow(x) x = x .. "!"; return x end
print(shadow("arg"), x)

local function make_adders()
  local list = {}
  for i = 1, 3 do
    local base = i * 100
    list[i] = function(v) return base + v end
  end
  return list
end
local adders = make_adders()
print(adders[1](1), adders[2](2), adders[3](3))

local function outer()
  local a = 1
  local function mid()
    local b = 2
    local function inner() a = a + b; return a end
    return inner
  end
  return mid(), function() return a end
end
local inner, peek = outer()
inner(); inner()
print(peek())

local obj = { value = 7 }
function obj.get(self) return self.value end
function obj:twice() return self:get() * 2 end
print(obj:get(), obj.twice(obj), obj:twice())

local f = loadstring("local a, b = 3, 4; return a * b")
print(f())
local g = loadstring("return nil")
print(g())
print(loadstring("x = = 1") == nil)
local env = { y = 5 }
local h = loadstring("return y")
setfenv(h, env)
print(h())
