# Writes OUTPUT, a C++ source that holds each Ruby file of FILES (a list) as the RubyFile named
# after the file (ZorRuby.rb: ZorRubyFile), with the name it is evaluated under.
set(code "// Made by the build from ruby/*.rb; edit those instead.\n#include \"ruby/RubySources.h\"\n\nnamespace zor {\n")
foreach(file IN LISTS FILES)
  get_filename_component(stem ${file} NAME_WE)
  get_filename_component(name ${file} NAME)
  file(READ ${file} hex HEX)
  string(LENGTH "${hex}" digits)
  math(EXPR size "${digits} / 2")
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "'\\\\x\\1'," bytes "${hex}")
  string(APPEND code "\nnamespace {\nconst char ${stem}Text[] = {${bytes}'\\0'};\n}  // namespace\n"
    "extern const RubyFile ${stem}File = {\"zorRuby/${name}\", ${stem}Text, ${size}};\n")
endforeach()
string(APPEND code "\n}  // namespace zor\n")
# Left alone when unchanged, so that nothing is compiled again for nothing.
file(CONFIGURE OUTPUT ${OUTPUT} CONTENT "${code}" @ONLY)
