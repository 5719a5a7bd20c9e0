# cmake -DIN=icon.png -DOUT=window_icon_data.cpp -P embed_icon.cmake
# Writes the bytes of the program's icon (the desktop entry's PNG) as an
# array, so the window shows the same picture without a file to find.
file(READ ${IN} bytes HEX)
string(LENGTH "${bytes}" digits)
math(EXPR size "${digits} / 2")
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${bytes}")
string(REGEX REPLACE "(0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,)" "\\1\n  " bytes "${bytes}")
file(WRITE ${OUT} "// Generated at build time from the desktop entry's icon; do not edit.\n"
                  "#include \"programs/window_icon.h\"\n\n"
                  "namespace mv {\n\n"
                  "const uint8_t WindowIconPng[] = {\n  ${bytes}\n};\n"
                  "const size_t WindowIconPngSize = ${size};\n\n"
                  "}  // namespace mv\n")
