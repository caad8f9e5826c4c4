-- String building: concatenation, table.concat, format, sub and gsub.
local parts = {}
for i = 1, 200000 do parts[i] = string.format("%d:%s", i, "x") end
local joined = table.concat(parts, ",")
local s = ""
for i = 1, 10000 do s = s .. "ab" end
local count = 0
for w in string.gfind(string.sub(joined, 1, 500000), "%d+") do count = count + 1 end
local replaced, n = string.gsub(string.sub(joined, 1, 500000), "x", "yz")
print(string.len(joined), string.len(s), count, n, string.len(replaced))
