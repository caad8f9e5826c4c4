-- Pattern matching: find, gfind, gsub with classes, sets, quantifiers, anchors and captures.
-- The shared subset has no varargs: p4 prints up to four results.
local function p4(a, b, c, d) print(a, b, c, d) end
p4(string.find("hello world", "wor"))
p4(string.find("hello world", "o", 6))
p4(string.find("hello world", "l+"))
p4(string.find("hello world", "(h)(e)"))
p4(string.find("hello", "xyz"))
p4(string.find("a.b.c", ".", 1, true))
p4(string.find("a+b", "+", 1, true))
p4(string.find("key = value", "(%w+)%s*=%s*(%w+)"))
p4(string.find("  trim  ", "^%s*(.-)%s*$"))
p4(string.find("abc", "^b"))
p4(string.find("abc", "c$"))
p4(string.find("f(a(b)c)d", "%b()"))
p4(string.find("hello", "()ll()"))
p4(string.find("abc123def", "%d+"))
p4(string.find("abc123def", "[%a]+", 4))
p4(string.find("x = 10", "[^%s=]+", 2))
p4(string.find("aaa", "a-b"))
p4(string.find("aaab", "a-b"))
p4(string.find("color colour", "colou?r", 2))
p4(string.find("[test]", "[[]"))
p4(string.find("a]b", "[]]"))
p4(string.find("word1 word2", "(%a+)(%d) %1"))
p4(string.find("abab", "(ab)%1"))
p4(string.find("UPPER lower", "%u+"))
p4(string.find("UPPER lower", "%l+"))
p4(string.find("a1_b2", "[%w_]+"))
p4(string.find("tab\there", "%c"))
p4(string.find("punct!?", "%p+"))
p4(string.find("0x1F", "%x+", 3))
p4(string.find("a-z", "[a%-z]+"))
p4(string.find("hello", "", 10))
p4(string.find("hello", "l", -2))

print(string.gsub("hello world", "o", "0"))
print(string.gsub("hello world", "o", "0", 1))
print(string.gsub("hello world", "(%w+)", "<%1>"))
print(string.gsub("hello world", "(%w+) (%w+)", "%2 %1"))
print(string.gsub("abc", "", "-"))
print(string.gsub("abc", "^", ">"))
print(string.gsub("  lots   of   space  ", "%s+", " "))
print(string.gsub("$name is $age", "%$(%w+)", function(k)
  local vars = { name = "Ann", age = "31" }
  return vars[k]
end))
print(string.gsub("1 2 3", "%d", function(d) return d * 2 end))
print(string.gsub("100%", "%%", " percent"))
print(string.gsub("a.b.c", "%.", "/"))
print(string.gsub("x", "x", "%%"))
print(string.gsub("abc", "(b)", "[%1%1]"))
print(string.gsub("one two", "(%w+)", "%1"))
print(string.gsub("hello", "l*", "L"))
print(string.gsub("αβ", ".", "."))

local words = {}
for w in string.gfind("the quick brown fox", "%a+") do
  table.insert(words, w)
end
print(table.concat(words, "|"), table.getn(words))
for k, v in string.gfind("a=1, b=2, c=3", "(%w+)=(%w+)") do
  print(k, v)
end
local count = 0
for e in string.gfind("abc", "") do count = count + 1 end
print(count)
for pos in string.gfind("banana", "()an") do print(pos) end
