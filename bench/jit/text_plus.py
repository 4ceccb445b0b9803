# A text of 10^6 pieces built with `+`.
def main():
    s = ""
    i = 0
    while i < 1000000:
        s = s + "ab"
        i = i + 1
    print(len(s))
main()
