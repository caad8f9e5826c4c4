local t = {}
for i = 1, 1000 do t[i] = 1000 - i end
table.sort(t)
table.sort(t, function(a, b) return a > b end)
pcall(table.sort, t, function(a, b) return true end)
pcall(table.sort, {3, 1, "x", {}, 2})
table.insert(t, 1, "first")
table.insert(t, "last")
pcall(table.insert, t, 2147483647, 1)
pcall(table.insert, t, -5, 1)
table.remove(t)
table.remove(t, 1)
pcall(table.remove, {}, 1000000)
table.setn(t, 5)
print(table.getn(t))
pcall(table.setn, t, -1)
print(table.concat({1, 2, "3"}, ", ", 1, 3))
pcall(table.concat, {1, {}, 3})
pcall(table.concat, {}, "x", 1, 1000000000)
table.foreach({a = 1, b = 2}, function(k, v) end)
table.foreachi({1, 2, 3}, function(i, v) if i == 2 then return true end end)
print(unpack({1, 2, 3}))
pcall(unpack, setmetatable({}, {__index = function(t, k) return k end}))
local big = {}
big[2147483647] = 1
big[-1] = 2
big[0.5] = 3
for k, v in pairs(big) do big[k] = nil end
pcall(next, {}, "nokey")
