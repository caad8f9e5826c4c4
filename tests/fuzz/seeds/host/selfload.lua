local f = loadfile("fuzz/again.lua")
if depth == nil then depth = 0 end
depth = depth + 1
if depth < 50 and f then f() end
dofile("fuzz/input.lua")
require("fuzz/again.lua")
print(loadfile("/etc/passwd"), loadfile("::/dev/zero"), loadfile("user:x"))
DumpTable({a = {b = {c = 1}}, [1] = "x"})
DebugOut("text %d")
toparams({1, 2})
return function() while true do end end
