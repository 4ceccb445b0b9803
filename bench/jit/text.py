# A text of 20000 digits built by appending one at a time.
s = ""
i = 0.0
while i < 20000:
    s = s + str(int(i % 10))
    i = i + 1
print(len(s))
