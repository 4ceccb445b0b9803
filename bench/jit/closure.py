# A closure that captures a name, bound to a name and called 10^6 times.
def main():
    k = 3
    add = lambda x: x + k
    s = 0.0
    i = 0.0
    while i < 1000000:
        s = s + add(i)
        i = i + 1
    print(s)
main()
