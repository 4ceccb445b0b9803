-- A text of 10^6 pieces. Appending with `..` copies the whole text each time
-- in Lua, so the pieces are gathered in a table and joined, as Lua is written.
local parts = {}
for i = 1, 1000000 do parts[i] = "ab" end
print(#table.concat(parts))
