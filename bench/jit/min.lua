-- 2 * 10^6 calls of the builtin min(a, b).
local min = math.min
local s, i = 0.0, 0.0
while i < 2000000 do
  s = s + min(i % 7, 3)
  i = i + 1
end
print(s)
