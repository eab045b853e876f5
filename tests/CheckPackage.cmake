# Fails unless the Windows package ZIP, unpacked into WORK, holds what an author installs: the
# plug-in, the demo host, the sample settings, the authors' text and the runtime folder with the interpreter
# library LIBRARY, its library of Ruby code, compiled extensions, transcoders and bundled gems,
# and the text that names its Ruby and the source it came from; nothing for development; and
# unless every library in it needs only the interpreter library (found in the package) and
# libraries every Windows system has. The plug-in itself must not import the interpreter
# library: it loads it.
cmake_policy(VERSION 3.25)
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})
file(ARCHIVE_EXTRACT INPUT ${ZIP} DESTINATION ${WORK})
file(GLOB top RELATIVE ${WORK} ${WORK}/*)
list(LENGTH top count)
if(NOT count EQUAL 1)
  message(FATAL_ERROR "the package should hold one folder, not: ${top}")
endif()
set(root ${WORK}/${top})
file(GLOB arch_dirs LIST_DIRECTORIES true ${root}/zorRuby-ruby/lib/ruby/${API}/*-mingw32)
if(NOT arch_dirs)
  message(FATAL_ERROR "no compiled extensions in the package")
endif()
file(RELATIVE_PATH arch ${root}/zorRuby-ruby/lib/ruby/${API} ${arch_dirs})
set(failures)
foreach(f zorRuby.nbr zorhost.exe zorRuby.ini zorRuby-authors.txt zorRuby-ruby/bin/${LIBRARY}
    zorRuby-ruby/lib/ruby/${API}/rubygems.rb zorRuby-ruby/lib/ruby/${API}/json.rb
    zorRuby-ruby/lib/ruby/${API}/${arch}/rbconfig.rb zorRuby-ruby/lib/ruby/${API}/${arch}/bigdecimal.so
    zorRuby-ruby/lib/ruby/${API}/${arch}/json/ext/parser.so zorRuby-ruby/lib/ruby/${API}/${arch}/psych.so
    zorRuby-ruby/lib/ruby/${API}/${arch}/zlib.so zorRuby-ruby/lib/ruby/${API}/${arch}/openssl.so
    zorRuby-ruby/lib/ruby/${API}/${arch}/fiddle.so zorRuby-ruby/lib/ruby/${API}/${arch}/enc/windows_1252.so
    zorRuby-ruby/lib/ruby/${API}/${arch}/enc/trans/single_byte.so)
  if(NOT EXISTS ${root}/${f})
    list(APPEND failures "missing: ${f}")
  endif()
endforeach()
# The runtime folder names its Ruby, in lines with CR LF ends, for authors: the version and
# patch level, and the Debian source it was built from, which holds that version of Ruby and
# is the one the build chose (SOURCE, where the build knows it).
set(version_text ${root}/zorRuby-ruby/ruby-version.txt)
if(EXISTS ${version_text})
  # Every line ends with CR LF (the text is ASCII, so no byte pair is misread).
  file(READ ${version_text} bytes HEX)
  string(REGEX MATCHALL "0a" line_ends "${bytes}")
  string(REGEX MATCHALL "0d0a" crlf_ends "${bytes}")
  list(LENGTH line_ends line_count)
  list(LENGTH crlf_ends crlf_count)
  file(READ ${version_text} text)
  string(REGEX MATCH "^Ruby: ([0-9.]+)\r?\nPatch level: (-?[0-9]+)\r?\nPlatform: ([^\r\n]+)\r?\n\
Debian source: ([^\r\n]+)\r?\n(Debian source of [a-z0-9]+: [^\r\n]+\r?\n)*$" matched "${text}")
  if(NOT matched OR NOT line_count EQUAL crlf_count)
    list(APPEND failures "ruby-version.txt is not as expected:\n${text}")
  else()
    set(ruby ${CMAKE_MATCH_1})
    set(debian ${CMAKE_MATCH_4})
    # rubyX.Y [EPOCH:]UPSTREAM-REVISION, where UPSTREAM may be NEWER+reallyACTUAL.
    string(REGEX REPLACE "^ruby[0-9.]+ ([0-9]+:)?(.*\\+really)?" "" upstream "${debian}")
    string(REGEX REPLACE "-[^-]*$" "" upstream "${upstream}")
    if(NOT upstream STREQUAL ruby)
      list(APPEND failures "ruby-version.txt names Ruby ${ruby}, but a source of Ruby ${upstream}: ${debian}")
    endif()
    if(SOURCE AND NOT debian STREQUAL SOURCE)
      list(APPEND failures "ruby-version.txt names the source ${debian}, but the build chose ${SOURCE}")
    endif()
    # The authors' text names the same Ruby.
    file(READ ${root}/zorRuby-authors.txt authors)
    string(FIND "${authors}" "(Ruby ${ruby})" named)
    if(named EQUAL -1)
      list(APPEND failures "zorRuby-authors.txt does not say it is Ruby ${ruby}")
    endif()
  endif()
else()
  list(APPEND failures "missing: zorRuby-ruby/ruby-version.txt")
endif()
file(GLOB_RECURSE gems ${root}/zorRuby-ruby/lib/ruby/gems/*.gemspec)
if(NOT gems)
  list(APPEND failures "missing: the bundled gems' gemspecs")
endif()
file(GLOB_RECURSE development ${root}/*.h ${root}/*.a ${root}/*.pdb ${root}/*.pc ${root}/*.gem)
foreach(f IN LISTS development)
  list(APPEND failures "for development, not for authors: ${f}")
endforeach()
foreach(folder include share zorRuby-ruby/include zorRuby-ruby/share)
  if(EXISTS ${root}/${folder})
    list(APPEND failures "for development, not for authors: ${folder}/")
  endif()
endforeach()

# What every Windows system has; anything new that a library of the package needs fails here.
set(system advapi32.dll bcrypt.dll crypt32.dll imagehlp.dll iphlpapi.dll kernel32.dll msvcrt.dll ole32.dll oleaut32.dll
  shell32.dll user32.dll ws2_32.dll)
string(TOLOWER ${LIBRARY} own)
file(GLOB_RECURSE binaries ${root}/*.dll ${root}/*.so ${root}/*.nbr ${root}/*.exe)
foreach(binary IN LISTS binaries)
  execute_process(COMMAND ${OBJDUMP} -p ${binary} OUTPUT_VARIABLE table RESULT_VARIABLE failed)
  if(failed)
    list(APPEND failures "objdump failed on ${binary}")
    continue()
  endif()
  string(REGEX MATCHALL "DLL Name: [^\n\r]+" lines "${table}")
  file(RELATIVE_PATH name ${root} ${binary})
  foreach(line IN LISTS lines)
    string(REGEX REPLACE "^DLL Name: " "" needed "${line}")
    string(TOLOWER "${needed}" needed)
    if(needed STREQUAL own AND name STREQUAL "zorRuby.nbr")
      list(APPEND failures "the plug-in imports ${needed}: it must load it itself")
    elseif(NOT needed STREQUAL own AND NOT needed IN_LIST system)
      list(APPEND failures "${name} needs ${needed}, which is neither in the package nor in every Windows")
    endif()
  endforeach()
endforeach()
list(LENGTH binaries count)
if(count LESS 50)
  list(APPEND failures "only ${count} libraries in the package")
endif()
if(failures)
  list(JOIN failures "\n" text)
  message(FATAL_ERROR "${text}")
endif()
message(STATUS "${top}: ${count} libraries, all needs met")
