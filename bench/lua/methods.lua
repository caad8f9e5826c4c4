-- Method calls through metatables (class-style objects).
local Point = {}
Point.__index = Point
function Point.new(x, y) return setmetatable({ x = x, y = y }, Point) end
function Point:add(o) self.x = self.x + o.x; self.y = self.y + o.y; return self end
function Point:len2() return self.x * self.x + self.y * self.y end
local p = Point.new(0, 0)
local d = Point.new(1, 2)
local acc = 0
for i = 1, 2000000 do
  p:add(d)
  acc = acc + math.mod(p:len2(), 7)
end
print(p.x, p.y, acc)
