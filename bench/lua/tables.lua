-- Table inserts and lookups: array part, hash part with string keys, table.insert.
local t = {}
for i = 1, 1000000 do t[i] = i end
local s = 0
for i = 1, 1000000 do s = s + t[i] end
local h = {}
for i = 1, 200000 do h["k" .. i] = i end
local hs = 0
for r = 1, 5 do
  for i = 1, 200000, 7 do hs = hs + h["k" .. i] end
end
local l = {}
for i = 1, 300000 do table.insert(l, i) end
print(s, hs, table.getn(l))
