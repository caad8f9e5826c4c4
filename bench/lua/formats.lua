-- Formatting and short repeats into one big text, then scans and replacements over all of it.
local parts = {}
local format, rep = string.format, string.rep
local k = 0
for i = 1, 300000 do
  k = k + 1
  if k == 3 then k = 0 end
  parts[i] = format("%d=%s", i, rep("x", k))
end
local joined = table.concat(parts, ",")
local count = 0
for w in string.gfind(joined, "%d+") do count = count + 1 end
local replaced, n = string.gsub(joined, "x+", "y")
print(string.len(joined), count, n, string.len(replaced))
