-- A closure that captures a name, bound to a name and called 10^6 times.
local k = 3
local add = function(x) return x + k end
local s, i = 0.0, 0.0
while i < 1000000 do
  s = s + add(i)
  i = i + 1
end
print(s)
