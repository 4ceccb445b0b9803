# A list of 10^6 numbers built by appending, then summed by index.
xs = []
i = 0.0
while i < 1000000:
    xs.append(i * 2)
    i = i + 1
s = 0.0
j = 0
n = len(xs)
while j < n:
    s = s + xs[j]
    j = j + 1
print(n, s)
