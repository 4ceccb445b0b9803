-- 2 * 10^6 calls of a function of three arguments.
local function f(a, b, c) return a + b - c end
local s, i = 0.0, 0.0
while i < 2000000 do
  s = s + f(i, 3, 2)
  i = i + 1
end
print(s)
