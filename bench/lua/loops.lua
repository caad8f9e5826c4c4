-- Numeric loops with floating-point arithmetic.
local sum = 0
for i = 1, 3000 do
  for j = 1, 5000 do
    sum = sum + (i * j) / (j + 1) - i
  end
end
print(string.format("%.6e", sum))
