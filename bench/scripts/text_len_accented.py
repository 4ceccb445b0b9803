# The same work as text_len_accented.kest.
def main():
    s = "héllo wörld, " * 80000
    total = 0
    i = 0
    while i < 2000000:
        total = total + len(s)
        i = i + 1
    print(total)
main()
