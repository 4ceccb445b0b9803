-- A text of 20000 digits built by appending one at a time.
local s, i = "", 0.0
while i < 20000 do
  s = s .. math.floor(i % 10)
  i = i + 1
end
print(#s)
