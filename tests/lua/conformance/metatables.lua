-- Metatables: __index, __newindex, arithmetic, comparison, __concat, __call, __tostring,
-- __metatable protection, rawget/rawset, and class-style inheritance.
local Vec = {}
Vec.__index = Vec
local function vec(x, y) return setmetatable({ x = x, y = y }, Vec) end
Vec.__add = function(a, b) return vec(a.x + b.x, a.y + b.y) end
Vec.__sub = function(a, b) return vec(a.x - b.x, a.y - b.y) end
Vec.__mul = function(a, k) return vec(a.x * k, a.y * k) end
Vec.__div = function(a, k) return vec(a.x / k, a.y / k) end
Vec.__unm = function(a) return vec(-a.x, -a.y) end
Vec.__eq = function(a, b) return a.x == b.x and a.y == b.y end
Vec.__lt = function(a, b) return a.x * a.x + a.y * a.y < b.x * b.x + b.y * b.y end
Vec.__le = function(a, b) return not (b < a) end
Vec.__tostring = function(a) return "(" .. a.x .. "," .. a.y .. ")" end
Vec.__concat = function(a, b) return tostring(a) .. "&" .. tostring(b) end
function Vec:len2() return self.x * self.x + self.y * self.y end

local a, b = vec(1, 2), vec(3, 4)
print(tostring(a + b), tostring(b - a), tostring(a * 3), tostring(b / 2), tostring(-a))
print(a == vec(1, 2), a == b, a ~= b, a < b, b < a, a <= b, b <= a, a <= vec(1, 2))
print(a .. b, a:len2(), b:len2())
print(getmetatable(a) == Vec, rawequal(a, vec(1, 2)))

local defaults = setmetatable({}, { __index = function(t, k) return k .. "?" end })
defaults.real = "value"
print(defaults.real, defaults.missing, rawget(defaults, "missing"))

local log = {}
local proxy = setmetatable({}, {
  __newindex = function(t, k, v) table.insert(log, k); rawset(t, k, v * 2) end,
})
proxy.a = 1
proxy.b = 2
proxy.a = 10
print(proxy.a, proxy.b, table.concat(log, ","))

local chain = setmetatable({}, { __index = setmetatable({ lvl2 = "two" }, { __index = { lvl3 = "three" } }) })
print(chain.lvl2, chain.lvl3, chain.none)

local callable = setmetatable({}, { __call = function(self, x, y) return x + y, "called" end })
print(callable(3, 4))

local locked = setmetatable({}, { __metatable = "locked" })
print(getmetatable(locked), (pcall(setmetatable, locked, {})))

local Animal = {}
Animal.__index = Animal
function Animal.new(name, sound)
  local o = setmetatable({}, Animal)
  o.name = name; o.sound = sound
  return o
end
function Animal:speak() return self.name .. " says " .. self.sound end
function Animal:kind() return "animal" end
local Dog = setmetatable({}, { __index = Animal })
Dog.__index = Dog
function Dog.new(name)
  local o = Animal.new(name, "woof")
  return setmetatable(o, Dog)
end
function Dog:kind() return "dog" end
local d = Dog.new("Rex")
local cat = Animal.new("Tom", "meow")
print(d:speak(), d:kind(), cat:speak(), cat:kind())

local readonly = setmetatable({}, {
  __index = { x = 1 },
  __newindex = function() error("read-only table", 0) end,
})
print(readonly.x, pcall(function() readonly.y = 2 end))

local counter = setmetatable({}, { __index = function(t, k) local v = 0; rawset(t, k, v); return v end })
counter.hits = counter.hits + 1
counter.hits = counter.hits + 1
print(counter.hits, counter.other)

local weak = setmetatable({}, { __mode = "k" })
weak[{}] = true
print(type(weak))

local str_mt_len = ("abc"):len()
print(str_mt_len, ("%d-%d"):format(1, 2), ("a,b"):gsub(",", ";"))
