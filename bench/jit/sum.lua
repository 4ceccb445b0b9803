-- A loop of 10^8 additions.
local s, i = 0.0, 0.0
while i < 100000000 do
  s = s + i
  i = i + 1
end
print(s)
