-- Table functions: insert, remove, concat, getn, sort, foreachi, unpack, and key order by sorting.
local t = {}
for i = 1, 10 do table.insert(t, i * i) end
print(table.getn(t), table.concat(t, " "))
table.insert(t, 1, 0)
table.insert(t, 5, -1)
print(table.getn(t), table.concat(t, ","))
print(table.remove(t), table.remove(t, 1), table.remove(t, 4), table.getn(t))
print(table.concat(t, ",", 2, 4), table.concat(t, "", 3, 3), table.concat({}, "x") == "")
print(table.concat({ 1, 2.5, "three" }, "-"))

local e = {}
print(table.remove(e), table.getn(e))

local names = { "pear", "apple", "fig", "banana", "cherry", "date" }
table.sort(names)
print(table.concat(names, " "))
table.sort(names, function(a, b) return a > b end)
print(table.concat(names, " "))
table.sort(names, function(a, b) return string.len(a) < string.len(b) or (string.len(a) == string.len(b) and a < b) end)
print(table.concat(names, " "))

local nums = {}
local x = 12345
for i = 1, 200 do
  x = math.mod(x * 1103 + 12345, 65536)
  nums[i] = x
end
table.sort(nums)
local ok = true
for i = 2, 200 do if nums[i - 1] > nums[i] then ok = false end end
print(ok, nums[1], nums[100], nums[200])
table.sort(nums, function(a, b) return a > b end)
print(nums[1], nums[200])

local one = { 5 }
table.sort(one)
print(one[1])
local two = { 2, 1 }
table.sort(two)
print(two[1], two[2])
local sorted = { 1, 2, 3, 4, 5, 6, 7, 8 }
table.sort(sorted)
print(table.concat(sorted, ""))
local rev = { 8, 7, 6, 5, 4, 3, 2, 1 }
table.sort(rev)
print(table.concat(rev, ""))

local recs = {
  { name = "b", age = 30 }, { name = "a", age = 25 }, { name = "c", age = 35 },
}
table.sort(recs, function(p, q) return p.age > q.age end)
for i = 1, table.getn(recs) do print(i, recs[i].name, recs[i].age) end

table.foreachi({ "x", "y", "z" }, function(i, v) print("foreachi", i, v) end)
print(table.foreachi({ 10, 20, 30 }, function(i, v) if v == 20 then return i end end))
local sum = 0
table.foreach({ a = 1, b = 2, c = 3 }, function(k, v) sum = sum + v end)
print(sum)

print(unpack({ 1, 2, 3 }))
local a, b, c = unpack({ "p", "q" })
print(a, b, c)

local dict = { zeta = 1, alpha = 2, mid = 3, [10] = "ten", [2] = "two" }
local keys = {}
for k in pairs(dict) do table.insert(keys, tostring(k)) end
table.sort(keys)
print(table.concat(keys, " "))
local total = 0
for i, v in ipairs({ 4, 5, 6, nil, 8 }) do total = total + v end
print(total)

local nested = { { 1, 2 }, { 3, { 4, 5 } } }
print(nested[2][2][1], table.getn(nested), table.getn(nested[2][2]))
local m = {}
m[1.5] = "float"; m["1"] = "string one"; m[1] = "int one"; m[true] = "yes"
print(m[1.5], m["1"], m[1], m[true], m[3 / 2])
local mixed = { 10, 20, x = "a", 30, y = "b" }
print(table.getn(mixed), mixed[3], mixed.x, mixed.y)
print(rawget(mixed, 1), rawequal(mixed, mixed), rawequal(mixed, {}))
rawset(mixed, "z", 99)
print(mixed.z)
local n = 0
for k, v in next, { 1, 2, 3 } do n = n + v end
print(n, next({}), type(next({ 1 })))
