# Makes the Windows package NAME.zip in the current folder, from its unpacked tree NAME/:
#   zorRuby.nbr, the demo host zorhost.exe (for gems and for trying code outside the authoring
#   host), the sample zorRuby.ini and the authors' text (both with CR LF line ends; the
#   authors' text names the Ruby's version where it says @RUBY_VERSION@), and the runtime folder
#   zorRuby-ruby/ with the interpreter library (bin/LIBRARY), its library of Ruby code and
#   compiled extensions (lib/ruby/API, API being the Ruby's library version), the bundled gems (their code and
#   gemspecs) and ruby-version.txt (the Ruby's version, patch level and Debian source version,
#   as the Ruby's build wrote them), without anything for development (headers, static and
#   import libraries, C sources, gem archives and documentation, programs and scripts).
#   cmake -DNAME=... -DPLUGIN=... -DHOST=... -DRUBY=<prefix> -DAPI=3.3.0 -DLIBRARY=... -DSOURCE=<checkout> -DSTRIP=... -P
# Prints the package's size, zipped and unpacked.
file(REMOVE_RECURSE ${NAME} ${NAME}.zip)
file(MAKE_DIRECTORY ${NAME}/zorRuby-ruby/bin ${NAME}/zorRuby-ruby/lib/ruby)

file(COPY_FILE ${PLUGIN} ${NAME}/zorRuby.nbr)
file(COPY_FILE ${HOST} ${NAME}/zorhost.exe)
file(COPY_FILE ${RUBY}/bin/${LIBRARY} ${NAME}/zorRuby-ruby/bin/${LIBRARY})
foreach(program zorRuby.nbr zorhost.exe)
  execute_process(COMMAND ${STRIP} --strip-debug ${NAME}/${program} RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR "${STRIP} failed on ${program}")
  endif()
endforeach()
# The runtime folder says which Ruby it holds and what it was built from.
if(NOT EXISTS ${RUBY}/ruby-version.txt)
  message(FATAL_ERROR "${RUBY} has no ruby-version.txt to say which Ruby it holds")
endif()
file(STRINGS ${RUBY}/ruby-version.txt ruby_line REGEX "^Ruby: [0-9.]+$")
string(REGEX REPLACE "^Ruby: " "" ruby_version "${ruby_line}")
if(NOT ruby_version)
  message(FATAL_ERROR "${RUBY}/ruby-version.txt names no Ruby version")
endif()
# The texts for authors, with CR LF line ends.
function(copy_text from to)
  file(READ ${from} content)
  string(REPLACE "@RUBY_VERSION@" "${ruby_version}" content "${content}")
  string(REPLACE "\n" "\r\n" content "${content}")
  file(WRITE ${to} "${content}")
endfunction()
foreach(text zorRuby.ini zorRuby-authors.txt)
  copy_text(${SOURCE}/packaging/${text} ${NAME}/${text})
endforeach()
copy_text(${RUBY}/ruby-version.txt ${NAME}/zorRuby-ruby/ruby-version.txt)

set(development PATTERN "*.h" EXCLUDE PATTERN "*.hpp" EXCLUDE PATTERN "*.c" EXCLUDE PATTERN "*.a" EXCLUDE
  PATTERN "*.o" EXCLUDE PATTERN "*.pdb" EXCLUDE PATTERN "Makefile" EXCLUDE PATTERN "extconf.rb" EXCLUDE)
file(COPY ${RUBY}/lib/ruby/${API} DESTINATION ${NAME}/zorRuby-ruby/lib/ruby ${development})
# The gems' folder without its archives, documentation and build records.
string(REPLACE "." "\\." api_pattern ${API})
file(COPY ${RUBY}/lib/ruby/gems DESTINATION ${NAME}/zorRuby-ruby/lib/ruby ${development}
  REGEX "/gems/${api_pattern}/(cache|doc|build_info)$" EXCLUDE)

execute_process(COMMAND ${CMAKE_COMMAND} -E tar cf ${NAME}.zip --format=zip ${NAME} RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "zipping ${NAME} failed")
endif()
file(GLOB_RECURSE files ${NAME}/*)
set(unpacked 0)
foreach(f IN LISTS files)
  file(SIZE ${f} size)
  math(EXPR unpacked "${unpacked} + ${size}")
endforeach()
list(LENGTH files count)
file(SIZE ${NAME}.zip zipped)
math(EXPR zipped_kb "${zipped} / 1024")
math(EXPR unpacked_kb "${unpacked} / 1024")
message(STATUS "${NAME}.zip: ${zipped_kb} KiB zipped, ${unpacked_kb} KiB in ${count} files unpacked")
