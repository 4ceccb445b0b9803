# Spectral norm of the 300 x 300 matrix 1 / ((i + j) * (i + j + 1) / 2 + i + 1).
import math
def a(i, j):
    return 1 / ((i + j) * (i + j + 1) / 2 + i + 1)
def mul_av(n, v):
    out = []
    i = 0
    while i < n:
        s = 0.0
        j = 0
        while j < n:
            s = s + a(i, j) * v[j]
            j = j + 1
        out.append(s)
        i = i + 1
    return out
def mul_atv(n, v):
    out = []
    i = 0
    while i < n:
        s = 0.0
        j = 0
        while j < n:
            s = s + a(j, i) * v[j]
            j = j + 1
        out.append(s)
        i = i + 1
    return out
def mul_atav(n, v):
    return mul_atv(n, mul_av(n, v))
def spectral(n):
    u = [1.0] * n
    v = []
    for _ in range(10):
        v = mul_atav(n, u)
        u = mul_atav(n, v)
    vbv = vv = 0.0
    for i in range(n):
        vbv = vbv + u[i] * v[i]
        vv = vv + v[i] * v[i]
    return math.sqrt(vbv / vv)
print(math.floor(spectral(300) * 1000000000))
