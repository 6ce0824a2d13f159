# Writes a C++ source that holds a text file's bytes as a string constant:
#
#   cmake -DINPUT=FILE -DOUTPUT=FILE.cpp -DNAME=identifier -P embed_text.cmake
#
# defines `extern const std::string_view neocand::NAME`, the file's bytes
# exactly (any byte, NUL included). Run as a build step, so that the
# source follows every change of the file.
file(READ "${INPUT}" hex HEX)
get_filename_component(input_name "${INPUT}" NAME)
string(LENGTH "${hex}" hex_length)
math(EXPR size "${hex_length} / 2")
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "'\\\\x\\1'," bytes "${hex}")
# One line per 16 bytes, so that compilers and editors read it easily.
string(REGEX REPLACE "(('[^']*',){16})" "\\1\n" bytes "${bytes}")
file(WRITE "${OUTPUT}.new"
  "// Made from ${input_name} at build time; do not edit.\n"
  "#include <string_view>\n"
  "namespace neocand {\n"
  "namespace {\n"
  "constexpr char bytes[] = {\n${bytes}'\\0'};\n"
  "}  // namespace\n"
  "extern const std::string_view ${NAME};\n"
  "const std::string_view ${NAME}(bytes, ${size});\n"
  "}  // namespace neocand\n")
configure_file("${OUTPUT}.new" "${OUTPUT}" COPYONLY)
file(REMOVE "${OUTPUT}.new")
