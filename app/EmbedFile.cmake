# Writes a C++ source that holds a file's bytes, so the program carries the file it ships
# beside it:  cmake -DINPUT=f -DOUTPUT=f.cpp -DNAMESPACE=ns -DSYMBOL=name -P EmbedFile.cmake
# The source defines `std::string_view ns::name()`.
file(READ ${INPUT} hex HEX)
string(LENGTH "${hex}" length)
math(EXPR size "${length} / 2")
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "'\\\\x\\1'," bytes "${hex}")
string(REGEX REPLACE "(('\\\\x[0-9a-f][0-9a-f]',){16})" "\\1\n" bytes "${bytes}")
get_filename_component(name ${INPUT} NAME)
file(WRITE ${OUTPUT}.new
"// The bytes of ${name}; generated at build time, do not edit.
#include <string_view>

namespace ${NAMESPACE} {

namespace {
constexpr char kBytes[${size} + 1] = {
${bytes}'\\0'};
}  // namespace

std::string_view ${SYMBOL}() { return std::string_view(kBytes, ${size}); }

}  // namespace ${NAMESPACE}
")
file(COPY_FILE ${OUTPUT}.new ${OUTPUT} ONLY_IF_DIFFERENT)
file(REMOVE ${OUTPUT}.new)
