# 2 * 10^6 calls of the builtin min(a, b).
def main():
    s = 0.0
    i = 0.0
    while i < 2000000:
        s = s + min(i % 7, 3)
        i = i + 1
    print(s)
main()
