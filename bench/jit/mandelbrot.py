# Points of a 400 x 400 grid inside the Mandelbrot set, at most 200 steps each.
def mandelbrot(size, steps):
    count = 0.0
    y = 0.0
    while y < size:
        x = 0.0
        while x < size:
            cr = 2.0 * x / size - 1.5
            ci = 2.0 * y / size - 1.0
            zr = zi = 0.0
            k = 0.0
            inside = 1.0
            while k < steps:
                t = zr * zr - zi * zi + cr
                zi = 2.0 * zr * zi + ci
                zr = t
                if zr * zr + zi * zi > 4.0:
                    inside = 0.0
                    k = steps
                k = k + 1
            count = count + inside
            x = x + 1
        y = y + 1
    return count

print(mandelbrot(400.0, 200.0))
