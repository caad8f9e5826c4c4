-- Basic string functions: length, sub-strings, case, repetition, bytes and characters.
local s = "Hello, World"
print(string.len(s), s:len(), string.len(""))
print(string.sub(s, 1, 5), s:sub(8), s:sub(-5), s:sub(-5, -2), s:sub(0), s:sub(5, 2) == "")
print(s:sub(-100, 3), s:sub(3, 100), s:sub(13))
print(string.upper(s), string.lower(s), ("MiXeD 123"):lower())
print(string.rep("ab", 3), string.rep("x", 0) == "", string.rep("-", 10))
print(string.byte("A"), string.byte("abc", 2), string.byte("abc", -1))
print(string.char(72, 105, 33), string.char() == "")
print("\65\066\0671", "tab\tend", "q\"uote", 'single\'s')
local parts = {}
for i = 1, 5 do
  parts[i] = string.char(string.byte("a") + i - 1)
end
print(table.concat(parts), table.concat(parts, ","))
print("con" .. "cat" .. 1 .. 2, 10 .. "", "x" .. 1.5)
print("abc" < "abd", "abc" < "ab", "" < "a", "Z" < "a", "a" == "a", "a" ~= "b")
print(tostring(12), tostring("str"), tostring(nil), tostring(true), tostring(false))
print(tonumber("42"), tonumber("  7  "), tonumber("1e2"), tonumber("3.25"), tonumber("abc"), tonumber(""))
print(tonumber("ff", 16), tonumber("777", 8), tonumber("zz", 36), tonumber("101", 2), tonumber("8", 8))
print(tonumber(15), tonumber("10", 10), "10" + 5, "3" * "4", 10 - "2.5")
local long = [[
first line
second "quoted" line]]
print(long, string.len(long))
local up = string.upper
print(up("method via local"))
print(("x"):rep(3), ("abc"):upper():lower():len())
