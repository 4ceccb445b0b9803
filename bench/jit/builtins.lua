-- 10^6 passes, each calling four builtins.
local max, min, floor, abs = math.max, math.min, math.floor, math.abs
local s, i = 0.0, 0.0
while i < 1000000 do
  s = s + max(i % 7, 3) + floor(i / 3) + abs(3 - i) + min(i, 5)
  i = i + 1
end
print(s)
