# Writes OUTPUT, a C++ file holding the bytes of INPUT as a constant array.
file(READ "${INPUT}" hex HEX)
string(LENGTH "${hex}" hex_len)
math(EXPR size "${hex_len} / 2")
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
string(REGEX REPLACE "(0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,)" "\\1\n" bytes "${bytes}")
file(WRITE "${OUTPUT}.tmp"
"// Generated from the main script at build time; do not edit.\n"
"#include <cstddef>\n"
"namespace kest {\n"
"extern const unsigned char kEmbeddedScript[];\n"
"extern const std::size_t kEmbeddedScriptSize;\n"
"const unsigned char kEmbeddedScript[] = {\n${bytes}0x00};\n"
"const std::size_t kEmbeddedScriptSize = ${size};\n"
"}  // namespace kest\n")
file(COPY_FILE "${OUTPUT}.tmp" "${OUTPUT}" ONLY_IF_DIFFERENT)
