local function deep(n) if n == 0 then return {} end return {deep(n - 1)} end
local t = deep(150)
local s = "return " .. string.rep("{", 300) .. string.rep("}", 300)
pcall(loadstring, s)
local e = "return " .. string.rep("(", 250) .. "1" .. string.rep(")", 250)
pcall(loadstring, e)
local c = string.rep("a = a or {}; ", 1000)
local f = loadstring(c)
if f then pcall(f) end
local function r() return r() end
pcall(r)
local function rec(n) return rec(n + 1) + 1 end
pcall(rec, 1)
pcall(loadstring, string.rep("local a ", 300))
pcall(loadstring, "local x = 1 " .. string.rep("x = x .. x ", 60))
