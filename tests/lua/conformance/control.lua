-- Control flow, protected calls and errors (values only, no message texts), types.
for i = 10, 1, -3 do print("down", i) end
for x = 0, 1, 0.25 do print("step", x) end
for i = 1, 0 do print("never") end
local n = 0
while true do n = n + 1; if n >= 5 then break end end
print(n)
local r = 0
repeat r = r + 2 until r > 7
print(r)
local function classify(v)
  if v < 0 then return "neg" elseif v == 0 then return "zero" elseif v < 10 then return "small" else return "big" end
end
print(classify(-1), classify(0), classify(5), classify(50))
print(1 and 2, nil and 1, false or "x", nil or false, not nil, not 0, 1 == 1.0)
print(type(nil), type(true), type(1), type("s"), type({}), type(print), type(coroutine.create(function() end)))
print(pcall(error, "plain", 0))
print(pcall(error, { 1, 2 }) == false)
local ok, e = pcall(error, { tag = "obj" })
print(ok, e.tag)
print(pcall(function() return 1, 2, 3 end))
print(pcall(function(a, b) return a + b end, 3, 4))
print((pcall(function() local t = nil; return t.x end)))
print((pcall(function() return 1 + {} end)))
print(xpcall(function() error("boom", 0) end, function(m) return "handled: " .. m end))
print(xpcall(function() return "fine" end, function(m) return m end))
local ok2, v = pcall(assert, false, "assert msg")
print(ok2, v)
print(pcall(assert, 1, 2))
print(tostring(nil) .. "|" .. tostring(1.25) .. "|" .. tostring("s"))
print(string.format("%s %s", tostring(true), tostring(false)))
local t = { 1, 2, 3 }
local sum = 0
for i = 1, table.getn(t) do
  if math.mod(t[i], 2) == 0 then sum = sum + 100 else sum = sum + t[i] end
end
print(sum)
local a, b, c = (function() return 1, 2, 3 end)()
print(a, b, c)
local x, y = 1
print(x, y)
local p, q = 1, 2, 3
print(p, q)
local function multi() return "m1", "m2" end
print(multi(), multi())
print((multi()))
local tt = { multi(), multi() }
print(table.getn(tt))
a, b = b, a
print(a, b)
local s = 0
for i = 1, 1000 do s = s + i end
print(s)
local big = 1
for i = 1, 60 do big = big * 2 end
print(big, big + 1 == big, 2147483648 * 2)
print(10 / 0 > 1e308, -10 / 0 < -1e308, 7 - 10, -2 - -3, 2 * -3)
print(1e15 + 0.5, 123.456e2, .5, 5., 1E3, 2e-3)
