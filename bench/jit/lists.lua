-- A list of 10^6 numbers built by appending, then summed by index.
local xs = {}
local i = 0.0
while i < 1000000 do
  xs[#xs + 1] = i * 2
  i = i + 1
end
local s, j, n = 0.0, 0, #xs
while j < n do
  s = s + xs[j + 1]
  j = j + 1
end
print(n, s)
