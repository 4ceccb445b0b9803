# 2 * 10^6 calls of a function of three arguments.
def f(a, b, c):
    return a + b - c
def main():
    s = 0.0
    i = 0.0
    while i < 2000000:
        s = s + f(i, 3, 2)
        i = i + 1
    print(s)
main()
