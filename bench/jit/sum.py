# A loop of 10^8 additions.
s = 0.0
i = 0.0
while i < 100000000:
    s = s + i
    i = i + 1
print(s)
