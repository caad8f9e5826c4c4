-- Table constructors with size hints, indexing, per-type tables and metamethods.
local t = {1, 2, 3; x = 1, ["y"] = 2, [10] = 10}
assert(t[1] == 1 and t[3] == 3 and t.x == 1 and t.y == 2 and t[10] == 10)
local h = { & 10 }
assert(next(h) == nil)
h.a = 1
assert(h.a == 1)
local a = { & 0 & 100 }
for i = 1, 100 do a[i] = i end
assert(table.getn(a) == 100)
local both = { & 3.9 & 2; 1, 2, k = "v" }
assert(both[2] == 2 and both.k == "v")
local big = {}
for i = 1, 100 do big[i] = i end
local copy = {unpack(big)}
assert(table.getn(copy) == 100 and copy[100] == 100)
local list = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25,
              26, 27, 28, 29, 30, 31, 32, 33, 34, 35}
assert(list[33] == 33 and list[35] == 35)
local open = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25,
              26, 27, 28, 29, 30, 31, 32, unpack({33, 34, 35})}
assert(table.getn(open) == 35 and open[32] == 32 and open[35] == 35)
local mixed = {unpack({1, 2}), unpack({3, 4})}  -- only the last call keeps all its values
assert(mixed[1] == 1 and mixed[2] == 3 and mixed[3] == 4 and mixed[4] == nil)
-- narrow and wide keys are different entries
local k = {}
k["k"] = 1
k[L"k"] = 2
assert(k["k"] == 1 and k[L"k"] == 2)
-- __index and __newindex
local base = {greet = function() return "hi" end}
local obj = setmetatable({}, {__index = base})
assert(obj.greet() == "hi" and obj.missing == nil)
local log = {}
local watched = setmetatable({}, {__newindex = function(t, k, v) rawset(t, k, v * 2) end})
watched.x = 4
assert(watched.x == 8)
local fidx = setmetatable({}, {__index = function(t, key) return key .. "!" end})
assert(fidx.abc == "abc!")
-- per-type tables: strings index the string library; numbers get an empty table
assert(("abc"):upper() == "ABC")
assert((5).x == nil)
local ok, msg = pcall(function() local n = nil; return n.x end)
assert(not ok and string.find(msg, "attempt to index local `n' (a nil value)", 1, true))
ok, msg = pcall(function() return undefinedglobal.field end)
assert(not ok and string.find(msg, "global `undefinedglobal'", 1, true))
ok, msg = pcall(function() local q = {} return q.a.b end)
assert(not ok and string.find(msg, "field `a'", 1, true))
ok, msg = pcall(function() local q = {} q[nil] = 1 end)
assert(not ok and string.find(msg, "table index is nil", 1, true))
-- __call
local callable = setmetatable({}, {__call = function(self, x) return x + 1 end})
assert(callable(1) == 2)
ok, msg = pcall(function() local z = {} z() end)
assert(not ok and string.find(msg, "attempt to call local `z' (a table value)", 1, true))
ok, msg = pcall(function() local obj2 = {} obj2:method() end)
assert(not ok and string.find(msg, "attempt to call method `method' (a nil value)", 1, true))
-- loops in __index chains
local loopy = {}
setmetatable(loopy, {__index = loopy})
ok, msg = pcall(function() return loopy.x end)
assert(not ok and string.find(msg, "loop in gettable", 1, true))
print("tables", t[1], t.x, both.k, table.getn(a))
