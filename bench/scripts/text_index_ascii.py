# The same work as text_index_ascii.kest.
def main():
    s = "hello world, " * 8000
    n = 0
    for _ in range(20):
        i = 0
        while i < len(s):
            if s[i] == "o":
                n = n + 1
            i = i + 1
    print(n)
main()
