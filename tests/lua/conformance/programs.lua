-- Small whole programs mixing the libraries: a sieve, word counts, a serializer with sorted
-- keys, matrices, a queue, string escaping and a tiny expression evaluator.
local function sieve(n)
  local composite, primes = {}, {}
  for i = 2, n do
    if not composite[i] then
      table.insert(primes, i)
      for j = i * i, n, i do composite[j] = true end
    end
  end
  return primes
end
local p = sieve(100)
print(table.getn(p), table.concat(p, " "))

local text = "the cat and the hat and the bat sat on the mat"
local freq = {}
for w in string.gfind(text, "%a+") do freq[w] = (freq[w] or 0) + 1 end
local words = {}
for w in pairs(freq) do table.insert(words, w) end
table.sort(words, function(a, b)
  if freq[a] ~= freq[b] then return freq[a] > freq[b] end
  return a < b
end)
for i = 1, table.getn(words) do print(words[i] .. "=" .. freq[words[i]]) end

local function serialize(v, indent)
  indent = indent or ""
  local t = type(v)
  if t == "table" then
    local keys = {}
    for k in pairs(v) do table.insert(keys, k) end
    table.sort(keys, function(a, b) return tostring(a) < tostring(b) end)
    local out = { "{" }
    for i = 1, table.getn(keys) do
      local k = keys[i]
      table.insert(out, indent .. "  [" .. string.format("%q", tostring(k)) .. "] = " .. serialize(v[k], indent .. "  ") .. ",")
    end
    table.insert(out, indent .. "}")
    return table.concat(out, "\n")
  elseif t == "string" then
    return string.format("%q", v)
  else
    return tostring(v)
  end
end
print(serialize({ name = "box", size = { w = 3, h = 4.5 }, tags = { "a", "b" }, ok = true }))

local function matmul(a, b)
  local n, m, q = table.getn(a), table.getn(b), table.getn(b[1])
  local c = {}
  for i = 1, n do
    c[i] = {}
    for j = 1, q do
      local s = 0
      for k = 1, m do s = s + a[i][k] * b[k][j] end
      c[i][j] = s
    end
  end
  return c
end
local m = matmul({ { 1, 2 }, { 3, 4 } }, { { 5, 6 }, { 7, 8 } })
print(m[1][1], m[1][2], m[2][1], m[2][2])

local Queue = {}
Queue.__index = Queue
function Queue.new() return setmetatable({ first = 1, last = 0, items = {} }, Queue) end
function Queue:push(v) self.last = self.last + 1; self.items[self.last] = v end
function Queue:pop()
  if self.first > self.last then return nil end
  local v = self.items[self.first]
  self.items[self.first] = nil
  self.first = self.first + 1
  return v
end
local q = Queue.new()
for i = 1, 5 do q:push(i * i) end
local popped = {}
while true do local v = q:pop(); if v == nil then break end; table.insert(popped, v) end
print(table.concat(popped, ","))

local function escape_html(s)
  return (string.gsub(s, "[<>&\"]", function(c)
    if c == "<" then return "&lt;" elseif c == ">" then return "&gt;"
    elseif c == "&" then return "&amp;" else return "&quot;" end
  end))
end
print(escape_html('<a href="x">Tom & Jerry</a>'))

local function evaluate(expr)
  local tokens = {}
  for num, op in string.gfind(expr, "%s*(%d*%.?%d+)%s*([%+%-%*/]?)") do
    table.insert(tokens, tonumber(num))
    if op ~= "" then table.insert(tokens, op) end
  end
  local i = 1
  local function term()
    local v = tokens[i]; i = i + 1
    while tokens[i] == "*" or tokens[i] == "/" do
      local op = tokens[i]; local r = tokens[i + 1]; i = i + 2
      if op == "*" then v = v * r else v = v / r end
    end
    return v
  end
  local v = term()
  while tokens[i] == "+" or tokens[i] == "-" do
    local op = tokens[i]; i = i + 1
    local r = term()
    if op == "+" then v = v + r else v = v - r end
  end
  return v
end
print(evaluate("1 + 2 * 3"), evaluate("10 / 4 - 1"), evaluate("2 * 3 + 4 * 5 - 6 / 2"))

local csv = "name,age,city\nann,31,rome\nbob,27,oslo\n"
local rows = {}
for line in string.gfind(csv, "([^\n]*)\n") do
  local fields = {}
  for f in string.gfind(line, "([^,]+)") do table.insert(fields, f) end
  table.insert(rows, fields)
end
for i = 1, table.getn(rows) do print(i, table.concat(rows[i], "|")) end
local padded = {}
for i = 1, 3 do table.insert(padded, string.format("[%-6s|%6.2f]", rows[i][1], i / 7)) end
print(table.concat(padded))
