-- Points of a 400 x 400 grid inside the Mandelbrot set, at most 200 steps each.
local function mandelbrot(size, steps)
  local count = 0.0
  local y = 0.0
  while y < size do
    local x = 0.0
    while x < size do
      local cr = 2.0 * x / size - 1.5
      local ci = 2.0 * y / size - 1.0
      local zr, zi = 0.0, 0.0
      local k = 0.0
      local inside = 1.0
      while k < steps do
        local t = zr * zr - zi * zi + cr
        zi = 2.0 * zr * zi + ci
        zr = t
        if zr * zr + zi * zi > 4.0 then
          inside = 0.0
          k = steps
        end
        k = k + 1
      end
      count = count + inside
      x = x + 1
    end
    y = y + 1
  end
  return count
end
print(mandelbrot(400.0, 200.0))
