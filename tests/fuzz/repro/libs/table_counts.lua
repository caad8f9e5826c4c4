-- Found by fuzz_lua_libs: a count set in one call makes the list functions loop in C over two
-- billion entries, which the instruction budget cannot stop (minutes per input). The fuzz prelude
-- bounds counts and positions; each call here must fail at once. Run: ./build/fuzz/fuzz_lua_libs FILE
local t = {}
pcall(table.insert, t, 2147483647, 1)
pcall(table.remove, t, 1)
local u = {}
pcall(table.setn, u, 2147483647)
pcall(table.remove, u, 1)
pcall(table.foreachi, u, type)
pcall(table.sort, u, rawequal)
pcall(table.concat, {n = 2147483647}, "", 1)
pcall(table.remove, {n = 2147483647}, 1)
pcall(table.insert, {n = 2000000000}, 1, 0)
pcall(table.concat, {}, "", -2147483647, 2147483647)
pcall(table.insert, {}, 0 / 0, 1)
local small = {3, 1, 2}
table.insert(small, 1, 0)
table.sort(small)
assert(table.remove(small, 1) == 0 and table.concat(small, ",") == "1,2,3")
