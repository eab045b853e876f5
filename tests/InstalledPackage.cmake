# Installs the Windows package ZIP as an author would, under the Wine prefix WINEPREFIX, and
# runs it there with WINE: the demo host ZORHOST in a program folder of its own, the plug-in
# with its runtime folder in a plug-in folder, the current folder a publication's folder that
# holds a companion library (COMPANION) and a planted DLL named like the interpreter library
# (LIBRARY). No WINEPATH: the plug-in must find its interpreter by itself.
#   C:\zorRuby-installed\Program\zorhost.exe
#   C:\zorRuby-installed\PlugIns\zorRuby.nbr, zorRuby.ini, zorRuby-ruby\...
#   C:\zorRuby-installed\Publication\companion.dll, LIBRARY
# The Ruby there reports the version, patch level and platform that the runtime folder's text
# names, and the package's own demo host installs gems beside the plug-in (GemSteps.cmake).
# Then, with the runtime folder gone, the plug-in still registers, lists its commands
# and reads its settings, and its connection fails with a message that names where it looked,
# and never the planted library.
cmake_policy(VERSION 3.25)
include(${CMAKE_CURRENT_LIST_DIR}/WindowsInstall.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/GemSteps.cmake)
zor_install_package(zorRuby-installed)
file(COPY_FILE ${ZORHOST} ${root}/Program/zorhost.exe)
file(COPY_FILE ${COMPANION} ${root}/Publication/companion.dll)
file(COPY_FILE ${COMPANION} ${root}/Publication/${LIBRARY})

set(failures)
# Runs the demo host with the arguments after EXPECTED_RC and PATTERN; its standard output and
# error together must match PATTERN (lines end with CR LF).
function(host expected_rc pattern)
  zor_host_step("${WINE};${native}\\Program\\zorhost.exe;--plugin;${native}\\PlugIns\\zorRuby.nbr"
    ${root}/Publication ${expected_rc} "${pattern}" ${ARGN})
  set(failures ${failures} PARENT_SCOPE)
endfunction()

host(0 "^\\[1,\"a\"\\]\n0.15e1 true true\n$" eval
  "require 'json'\nrequire 'bigdecimal'\nputs JSON.generate([1, 'a'])\n\
[BigDecimal('1.5').to_s, [252].pack('U').encode('Windows-1252').bytes == [252], \
$LOAD_PATH.all? { |p| p.start_with?('C:/zorRuby-installed/PlugIns/zorRuby-ruby/') }].join(' ')")
host(0 "^a:hi\n$" call ${native}\\Publication\\companion.dll Echo hi)
# The Ruby that runs is the one the runtime folder's text names.
file(READ ${root}/PlugIns/zorRuby-ruby/ruby-version.txt text)
if(text MATCHES "^Ruby: ([0-9.]+)\r?\nPatch level: ([0-9]+)\r?\nPlatform: ([^\r\n]+)\r?\n")
  string(REPLACE "." "\\." named "${CMAKE_MATCH_1} ${CMAKE_MATCH_2} ${CMAKE_MATCH_3}")
  host(0 "^${named}\n$" eval "[RUBY_VERSION, RUBY_PATCHLEVEL, RUBY_PLATFORM].join(' ')")
else()
  list(APPEND failures "ruby-version.txt names no version:\n${text}")
endif()

zor_gem_steps("${WINE};${root}/PlugIns/zorhost.exe" ${root}/PlugIns ${root}/gem-work)

file(RENAME ${root}/PlugIns/zorRuby-ruby ${root}/zorRuby-ruby-removed)
file(READ ${root}/PlugIns/zorRuby.ini settings)
string(REGEX REPLACE "\n;PlugInHint=[^\r\n]*" "\nPlugInHint=Installed for a test" settings "${settings}")
file(WRITE ${root}/PlugIns/zorRuby.ini "${settings}")
host(0 "hint    Installed for a test\n.*action 1  zorRubyConnect" info)
host(0 "^zorRubyConnect\\|1\\|1\n" list)
string(REPLACE "\\" "\\\\" looked "${native}\\PlugIns\\zorRuby-ruby\\bin\\")
host(1 "^The Ruby interpreter library ${LIBRARY} was not found\\. Looked in ${looked} " eval "1")

if(failures)
  list(JOIN failures "\n" text)
  message(FATAL_ERROR "${text}")
endif()
