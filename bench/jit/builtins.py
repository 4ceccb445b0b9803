# 10^6 passes, each calling four builtins.
import math
s = 0.0
i = 0.0
while i < 1000000:
    s = s + max(i % 7, 3) + math.floor(i / 3) + abs(3 - i) + min(i, 5)
    i = i + 1
print(s)
