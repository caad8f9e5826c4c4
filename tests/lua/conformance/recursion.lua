-- Recursion: plain, mutual, tail calls, deep recursion and recursive data structures.
local function fact(n) if n <= 1 then return 1 end return n * fact(n - 1) end
print(fact(1), fact(5), fact(10), fact(20), fact(25))

local function fib(n) if n < 2 then return n end return fib(n - 1) + fib(n - 2) end
print(fib(0), fib(1), fib(10), fib(20))

local is_even, is_odd
function is_even(n) if n == 0 then return true end return is_odd(n - 1) end
function is_odd(n) if n == 0 then return false end return is_even(n - 1) end
print(is_even(10), is_odd(7), is_even(7))

local function ack(m, n)
  if m == 0 then return n + 1 end
  if n == 0 then return ack(m - 1, 1) end
  return ack(m - 1, ack(m, n - 1))
end
print(ack(1, 2), ack(2, 3), ack(3, 3))

local function hanoi(n, from, to, via, moves)
  if n == 0 then return moves end
  moves = hanoi(n - 1, from, via, to, moves)
  moves = moves + 1
  return hanoi(n - 1, via, to, from, moves)
end
print(hanoi(10, "a", "c", "b", 0))

local function loop(n, acc) if n == 0 then return acc end return loop(n - 1, acc + n) end
print(loop(100000, 0))

local function depth(n) if n == 0 then return 0 end return 1 + depth(n - 1) end
print(depth(3000))

local function gcd(a, b) if b == 0 then return a end return gcd(b, math.mod(a, b)) end
print(gcd(48, 18), gcd(17, 5), gcd(1071, 462))

local function tree(d)
  if d == 0 then return { leaf = true } end
  return { left = tree(d - 1), right = tree(d - 1) }
end
local function count(t) if t.leaf then return 1 end return count(t.left) + count(t.right) end
print(count(tree(10)))

local function flatten(t, out)
  for i = 1, table.getn(t) do
    local v = t[i]
    if type(v) == "table" then flatten(v, out) else table.insert(out, v) end
  end
  return out
end
print(table.concat(flatten({ 1, { 2, { 3, 4 }, 5 }, { { { 6 } } } }, {}), " "))

local function qsort(t, lo, hi)
  if lo < hi then
    local p, i = t[hi], lo - 1
    for j = lo, hi - 1 do
      if t[j] <= p then i = i + 1; t[i], t[j] = t[j], t[i] end
    end
    t[i + 1], t[hi] = t[hi], t[i + 1]
    qsort(t, lo, i)
    qsort(t, i + 2, hi)
  end
end
local arr = { 9, 3, 7, 1, 8, 2, 6, 4, 5, 0 }
qsort(arr, 1, 10)
print(table.concat(arr, ""))

local function power_set(s, i, cur, out)
  if i > table.getn(s) then table.insert(out, "{" .. table.concat(cur, ",") .. "}"); return out end
  power_set(s, i + 1, cur, out)
  table.insert(cur, s[i])
  power_set(s, i + 1, cur, out)
  table.remove(cur)
  return out
end
print(table.concat(power_set({ "a", "b", "c" }, 1, {}, {}), " "))
print(pcall(function() local function inf(n) return 1 + inf(n + 1) end return inf(1) end) == false)
