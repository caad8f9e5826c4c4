-- Found by fuzz_lua_libs: one string.find call whose pattern backtracks exponentially (past the
-- fuzzers' 10 s limit); the instruction budget cannot stop a single library call. Reference Lua behaves
-- alike, so the fuzz prelude keeps subjects short instead. Run: ./build/fuzz/fuzz_lua_libs FILE
local s = string.rep("a", 5000)
pcall(string.find, s, string.rep("a*", 188) .. "b")
pcall(string.find, s, string.rep("(", 40) .. "a" .. string.rep(")", 40))
pcall(string.gsub, s, "(a)(a)(a)", "%3%2%1%0%4")
pcall(string.gsub, "hello world", "%w+", {hello = 1, world = false})
pcall(string.gsub, "abc", "", function(x) return x end)
pcall(string.find, "[[[", "[%")
pcall(string.find, "x", "%b")
pcall(string.find, "x", "%f[%w]")
pcall(string.gsub, "string.gfindabc‚‚‚‚‚‚‚‚‚‚‚‚‚‚‚‚‚‚‚‚‚‚‚‚‚‚‚‚‚‚‚‚‚‚‚‚‚‚‚‚‚‚‚‚‚‚‚‚‚‚‚‚‚‚‚‚‚‚‚‚‚‚‚‚‚floor‚‚‚‚‚‚‚‚‚‚‚‚‚‚‚‚", ".-", "%%")
for w in string.gfind("one two three", "%a+") do local _ = w end
pcall(string.find, s, "^(a-)%0$")
