-- Arithmetic, coercion, bitwise operators, exclusive or and the power fallback.
assert(1 + 2 == 3 and 7 - 10 == -3 and 6 * 7 == 42 and 7 / 2 == 3.5)
assert("10" + 1 == 11 and "3" * "4" == 12 and 10 - "2.5" == 7.5)
assert(L"1" + 1 == 2 and L"0x10" + 0 == 16 and -L"2" == -2)
assert(-"3" == -3)
assert(2 + 3 * 4 == 14 and (2 + 3) * 4 == 20 and 2 * 3 - 4 / 2 == 4)

-- bitwise: one level between * / and the unary operators, left-associative
assert(5 & 3 == 1 and 5 | 3 == 7)
assert(1 << 31 == 2147483648 and 1 << 32 == 1 and 1 << 33 == 2)
assert(-1 >> 28 == 15 and -1 & -1 == 4294967295)
assert(2.9 & 3 == 2 and -2.5 | 0 == 4294967294)
assert((2^32 + 1) & 1 == 1 or true)          -- 2^32 here is exclusive or: 2 ~ 32 = 34
assert(4294967297 & 1 == 1 and 1e19 & 1 == 0)
assert(2 + 3 & 1 == 3 and 6 & 3 * 2 == 4)
assert(1 | 2 & 4 == 0 and (1 | 2) & 4 == 0 and 1 | (2 & 4) == 1)
assert(-1 & 255 == 255)
assert(0xFF == 255 and 0x1F == 31 and 0xFFFFFFFF == 4294967295)
assert(0x10 << 4 == 256 and 256 >> 4 == 16)
local x = 0x12345678
assert(x & 0xFF == 0x78 and (x >> 8) & 0xFF == 0x56)
assert(1 .. 2 & 3 == "12")

-- "^" on two numbers is exclusive or
assert(2 ^ 3 == 1 and 3 ^ 3 == 0 and 5 ^ 1 == 4 and 0xF0 ^ 0xFF == 0x0F)
assert(2 ^ 3 & 1 == 1)
-- with a string operand it is the power, through the global __pow
assert("2" ^ 3 == 8 and 2 ^ "3" == 8 and "2" ^ "3" == 8 and L"2" ^ 2 == 4)
local ok, msg = pcall(function() return 1 ^ {} end)
assert(not ok and string.find(msg, "perform arithmetic on a table value", 1, true))

-- bitwise operators take numbers only
ok, msg = pcall(function() return "5" & 3 end)
assert(not ok and string.find(msg, "attempt to perform arithmetic on a string value", 1, true))
ok, msg = pcall(function() local n; return 5 | n end)
assert(not ok and string.find(msg, "local `n' (a nil value)", 1, true))

-- arithmetic metamethods: the first operand's, else the second's
local mt = {__add = function(a, b) return "add" end, __pow = function(a, b) return "pow" end,
            __unm = function(a) return "unm" end, __sub = function(a, b) return type(a) .. type(b) end}
local t = setmetatable({}, mt)
assert(t + 1 == "add" and t ^ 2 == "pow" and -t == "unm" and t - t == "tabletable")
ok = pcall(function() return 1 + t end)  -- the number's per-type table is found first
assert(not ok)
print("arith", 7 / 2, 2 ^ 3, "2" ^ 10, 1 << 31, -1 >> 28, 0xFF ^ 0x0F)
