# The same work as text_slice_accented.kest.
def main():
    s = "héllo wörld, " * 8000
    n = 0
    for _ in range(20):
        i = 0
        while i < len(s):
            if s[i:i + 1] == "o":
                n = n + 1
            i = i + 1
    print(n)
main()
