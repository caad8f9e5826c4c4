-- Concatenation in narrow and wide mode, wide strings, comparisons.
assert("a" .. 1 .. "b" == "a1b")
assert(1 .. 2 == "12" and 1.5 .. "" == "1.5")
assert(type(L"abc") == "wstring")
assert(L"a" .. 1 == L"a1" and L"x" .. L"y" == L"xy" and 1 .. L"z" == L"1z")
assert(L"ab" ~= "ab")
local ok, msg = pcall(function() return "a" .. L"b" end)
assert(not ok and string.find(msg, "attempt to concatenate a string value", 1, true))
ok, msg = pcall(function() return L"a" .. "b" end)  -- narrow mode: the wide operand is refused
assert(not ok and string.find(msg, "attempt to concatenate a wstring value", 1, true))
ok, msg = pcall(function() return L"x" .. {} end)
assert(not ok and string.find(msg, "attempt to concatenate a table value", 1, true))
ok, msg = pcall(function() local t = {} return "x" .. t end)
assert(not ok and string.find(msg, "local `t' (a table value)", 1, true))
local c = setmetatable({}, {__concat = function(a, b) return "cat" end})
assert(c .. "x" == "cat" and c .. c == "cat")
local s = ""
for i = 1, 10 do s = s .. i end
assert(s == "12345678910")
assert("" .. "" == "" and "x" .. "" == "x")
-- a literal as the only argument, narrow or wide
local function id(x) return x end
assert(id"n" == "n" and id L"w" == L"w" and type(id L"w") == "wstring" and id[[l]] == "l")
-- escapes
assert("\65\066\x43" == "ABC" and "\xg" == "xg" and "\x4" == "\4")
assert("a\
b" == "a\nb")
assert([[
line]] == "line" and [[a[[b]]c]] == "a[[b]]c")
-- comparisons
assert("a" < "b" and "a" <= "a" and "abc" > "abd" == false and "" < "a")
assert("a\0b" < "a\0c" and "a" < "a\0")
assert(1 < 2 and 2 <= 2 and 3 > 2 and 3 >= 3 and not (1 > 2))
assert(1 == 1 and "x" == "x" and 1 ~= "1" and L"x" == L"x")
ok, msg = pcall(function() return 1 < "2" end)
assert(not ok and string.find(msg, "attempt to compare number with string", 1, true))
ok, msg = pcall(function() return {} < {} end)
assert(not ok and string.find(msg, "attempt to compare two table values", 1, true))
ok, msg = pcall(function() return "a" < coroutine.create(function() end) end)
assert(not ok and string.find(msg, "attempt to compare string with thread", 1, true))
local lt = {__lt = function(a, b) return a.v < b.v end, __le = function(a, b) return a.v <= b.v end}
local p, q = setmetatable({v = 1}, lt), setmetatable({v = 2}, lt)
assert(p < q and p <= q and not (q < p) and q > p and q >= p)
local lonly = {__lt = function(a, b) return a.v < b.v end}
local r, w = setmetatable({v = 1}, lonly), setmetatable({v = 2}, lonly)
assert(r <= w and not (w <= r))
local eq = {__eq = function(a, b) return true end}
assert(setmetatable({}, eq) == setmetatable({}, eq))
assert(setmetatable({}, eq) ~= {})
print("strings", "a" .. 1 .. "b", 1 .. 2, "a" < "b")
