# Writes the text of the GLSL file IN as one C++ raw string literal into OUT, for a source that
# embeds it: cmake -DIN=<file.glsl> -DOUT=<file.inc> -P embed_glsl.cmake
file(READ ${IN} text)
file(WRITE ${OUT}.tmp "R\"GLSL(\n${text})GLSL\"\n")
file(RENAME ${OUT}.tmp ${OUT})
