local lex = string.lualex
pcall(lex, "a\\nb\\t\\\\\\\"\\065\\x41\\u20AC\\")
pcall(lex, string.rep("\\999", 100), 1)
pcall(lex, "\\u", 1)
pcall(lex, "\\", 0)
local w = lex("abc\\u1234", 1)
pcall(string.unpack, "wA", w)
