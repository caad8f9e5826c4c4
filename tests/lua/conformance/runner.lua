-- The runner itself: the script name in arg[0], output kept up to an uncaught error, which
-- ends the run with exit status 1.
print(type(arg), arg[1] == nil, string.find(arg[0], "runner.lua", 1, true) ~= nil)
print("before the error")
local function fail() error({ reason = "stop" }) end
fail()
print("never printed")
