-- A text of 10^6 pieces gathered in a table and joined.
local parts = {}
for i = 1, 1000000 do parts[i] = "ab" end
print(#table.concat(parts))
