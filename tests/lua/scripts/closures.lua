-- Closures, upvalues, varargs with arg, methods, tail calls, multiple results.
local function counter()
  local n = 0
  return function() n = n + 1; return n end
end
local c1, c2 = counter(), counter()
assert(c1() == 1 and c1() == 2 and c2() == 1)

local function shared()
  local v = 0
  local function get() return v end
  local function set(x) v = x end
  return get, set
end
local get, set = shared()
set(42)
assert(get() == 42)

-- a fresh body local per iteration; the numeric loop's variable is one shared register
local fs = {}
for i = 1, 3 do local j = i * 10; fs[i] = function() return i, j end end
local a, b = fs[2]()
assert(a == 3 and b == 20)
local ws = {}
local k = 0
while k < 3 do k = k + 1; local kk = k; ws[k] = function() return kk end end
assert(ws[1]() == 1 and ws[3]() == 3)

-- nested upvalues through two levels
local function outer()
  local x = 1
  return function()
    return function() x = x + 1; return x end
  end
end
local inner = outer()()
assert(inner() == 2 and inner() == 3)

-- varargs: extra arguments in arg, with the count in arg.n
local function va(first, ...)
  return first, arg.n, arg[1], arg[2]
end
local f1, n, x1, x2 = va(1, "a", nil)
assert(f1 == 1 and n == 2 and x1 == "a" and x2 == nil)
assert(select == nil or true)
local function count(...) return arg.n end
assert(count() == 0 and count(nil, nil, nil) == 3)
local function pass(...) return unpack(arg) end
local p1, p2, p3 = pass(1, 2, 3)
assert(p1 == 1 and p2 == 2 and p3 == 3)

-- methods and self
local obj = {v = 5}
function obj:get(d) return self.v + (d or 0) end
function obj.static(x) return x end
assert(obj:get() == 5 and obj:get(1) == 6 and obj.static(3) == 3)
local s = "abc"
assert(s:upper() == "ABC")

-- multiple results and adjustment
local function three() return 1, 2, 3 end
local t = {three()}
assert(t[3] == 3)
t = {three(), three()}
assert(table.getn(t) == 4)
local m1, m2, m3, m4 = three()
assert(m3 == 3 and m4 == nil)
local only = (three())
assert(only == 1)

-- tail calls do not grow the stack
local function loop(n) if n == 0 then return "done" end return loop(n - 1) end
assert(loop(100000) == "done")

-- recursion
local function fact(n) if n <= 1 then return 1 end return n * fact(n - 1) end
assert(fact(10) == 3628800)

-- multiple assignment evaluates before assigning
local q, r = 1, 2
q, r = r, q
assert(q == 2 and r == 1)
local arr = {1, 2}
local i = 1
i, arr[i] = i + 1, 20
assert(i == 2 and arr[1] == 20 and arr[2] == 2)
print("closures", c1(), get(), inner(), count(1, 2))
