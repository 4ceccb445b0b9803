# A text of 10^6 pieces gathered in a list and joined.
def main():
    parts = []
    i = 0
    while i < 1000000:
        parts.append("ab")
        i = i + 1
    print(len("".join(parts)))
main()
