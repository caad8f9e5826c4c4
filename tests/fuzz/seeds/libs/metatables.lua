local mt = {}
mt.__index = function(t, k) return t[k .. "x"] end
local t = setmetatable({}, mt)
pcall(function() return t.a end)
local cyc = {}
setmetatable(cyc, {__index = cyc})
pcall(function() return cyc.missing end)
local a = setmetatable({}, {__add = function(x, y) return x + y end, __concat = function(x, y) return x .. y end,
  __eq = function() error("eq") end, __lt = function() return true end, __le = function() return nil end,
  __call = function(self, ...) return self(unpack(arg)) end, __newindex = function(t, k, v) rawset(t, k, v) end,
  __gc = function() end, __mode = "kv", __tostring = function() return {} end})
pcall(function() return a + 1 end)
pcall(function() return a .. "s" end)
pcall(function() return a == setmetatable({}, getmetatable(a)) end)
pcall(function() return a < a, a <= a end)
pcall(a)
pcall(tostring, a)
a.x = 1
setmetatable(a, nil)
pcall(setmetatable, a, 1)
pcall(getfenv, 0)
pcall(setfenv, 1, {})
pcall(setfenv, print, {})
