-- Found by fuzz_lua_libs_gcstress: texts built up to the memory cap cost one full collection per
-- buffer piece under collector stress (over 10 s at a 4 MB cap); the stress build's cap is smaller.
local ok, e = pcall(string.rep, "x", 2147483647)
local ok2, e2 = pcall(string.rep, "ab", 1000000000)
local ok3 = pcall(string.rep, "", 2000000000)
local s = string.rep("abc", 100000)
s = s .. s .. s
local t = {}
for a = 1, 100 do t[i] = string.rep(s, i) end
