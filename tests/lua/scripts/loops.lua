-- Every loop form, break and continue with loop counts.
local out = {}
local function emit(x) out[table.getn(out) + 1] = tostring(x) end

-- numeric for: steps, negative steps, empty ranges, string bounds
local s = 0
for i = 1, 10 do s = s + i end
assert(s == 55)
s = 0
for i = 10, 1, -2 do s = s + i end
assert(s == 30)
for i = 1, 0 do error("empty range ran") end
for i = 1, -1, -1 do s = s + 100 end
assert(s == 330)
s = 0
for i = "1", "3" do s = s + i end
assert(s == 6)
for i = 1.5, 3 do emit(i) end
local ok, msg = pcall(function() for i = 1, {} do end end)
assert(not ok and string.find(msg, "`for' limit must be a number", 1, true))
-- the step is applied once before the first test, so a bad step fails as arithmetic
ok, msg = pcall(function() for i = 1, 2, "x" do end end)
assert(not ok and string.find(msg, "perform arithmetic on a string value", 1, true))

-- while and repeat
local i = 0
while i < 5 do i = i + 1 end
assert(i == 5)
repeat i = i - 1 until i == 0
assert(i == 0)
local r = 0
repeat local z = r; r = z + 1 until r >= 3
assert(r == 3)

-- continue: while re-evaluates the condition, repeat evaluates until, for steps
i, s = 0, 0
while i < 10 do
  i = i + 1
  if math.mod(i, 2) == 0 then continue end
  s = s + i
end
assert(s == 25)
i, s = 0, 0
repeat
  i = i + 1
  if i == 3 then continue end
  s = s + i
until i >= 5
assert(s == 12)
s = 0
for j = 1, 10 do
  if j > 3 and j < 8 then continue end
  s = s + j
end
assert(s == 1 + 2 + 3 + 8 + 9 + 10)

-- break N and continue N
local pairsseen = {}
for a = 1, 3 do
  for b = 1, 3 do
    if b == 2 then continue 2 end
    pairsseen[table.getn(pairsseen) + 1] = a .. b
  end
end
assert(table.concat(pairsseen, ",") == "11,21,31")
local hit
for a = 1, 3 do
  for b = 1, 3 do
    if a * b == 4 then hit = a .. b; break 2 end
  end
end
assert(hit == "22")
local n = 0
while true do
  while true do
    n = n + 1
    break 1
  end
  if n >= 3 then break end
end
assert(n == 3)
n = 0
for a = 1, 2 do
  local w = 0
  while w < 10 do
    w = w + 1
    repeat
      n = n + 1
      if w == 2 then continue 3 end
    until true
  end
end
assert(n == 4)

-- closures see the value of their own iteration after continue
local fns = {}
for j = 1, 4 do
  local v = j * 2
  fns[j] = function() return v end
  if math.mod(j, 2) == 1 then continue end
  v = v + 100
end
assert(fns[1]() == 2 and fns[2]() == 104 and fns[3]() == 6 and fns[4]() == 108)
local gs = {}
local j = 0
while j < 3 do
  j = j + 1
  local v = j
  gs[j] = function() return v end
  if j < 3 then continue end
end
assert(gs[1]() == 1 and gs[2]() == 2)
-- a closure made after the break, in an enclosing body, is closed on break 2 too
local late
for a = 1, 2 do
  local x = a
  for b = 1, 3 do
    if b == 2 then break 2 end
    late = function() return x end
  end
end
local y = 99
assert(late() == 1)

-- generic for
local t = {10, 20, 30, nil, 50}
s = 0
for k, v in ipairs(t) do s = s + k * v end
assert(s == 10 + 40 + 90)
local keys = {}
for k in pairs({a = 1, b = 2, c = 3}) do keys[table.getn(keys) + 1] = k end
table.sort(keys)
assert(table.concat(keys) == "abc")
-- for k, v in t iterates with next
s = 0
for k, v in {5, 6, 7} do s = s + v end
assert(s == 18)
-- a custom stateless iterator with three variables
local function iter(state, ctl)
  if ctl >= state then return nil end
  return ctl + 1, (ctl + 1) * 2, "x"
end
local got = {}
for a, b, c in iter, 3, 0 do got[table.getn(got) + 1] = a .. b .. c end
assert(table.concat(got, " ") == "12x 24x 36x")
-- a closure-based iterator, stopping on the first nil
local function range(m)
  local c = 0
  return function() c = c + 1; if c <= m then return c end end
end
s = 0
for v in range(4) do s = s + v end
assert(s == 10)
-- an iterator that yields false keeps going; nil stops
local seq = {false, false, nil}
local function falses(_, c) c = c + 1; if c <= 2 then return c, seq[c] end end
n = 0
for k, v in falses, nil, 0 do assert(v == false); n = n + 1 end
assert(n == 2)
-- break and continue in a generic for
s = 0
for k, v in ipairs({1, 2, 3, 4, 5, 6}) do
  if v == 2 then continue end
  if v == 5 then break end
  s = s + v
end
assert(s == 1 + 3 + 4)
-- nested generic for with continue 2
got = {}
for _, a in ipairs({"a", "b"}) do
  for _, b in ipairs({1, 2, 3}) do
    if b == 2 then continue 2 end
    got[table.getn(got) + 1] = a .. b
  end
end
assert(table.concat(got) == "a1b1")
-- loop variables are locals of the loop
for k = 1, 2 do local k = k * 10; emit(k) end
-- modifying the control variable does not run away
n = 0
for k, v in ipairs({1, 2, 3}) do n = n + 1 end
assert(n == 3)
-- a generator that errors
ok, msg = pcall(function() for k in 5 do end end)
assert(not ok and string.find(msg, "attempt to call", 1, true))
print("loops", table.concat(out, " "))
