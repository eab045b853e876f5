# Makes a delay-import library of the DLL LIBRARY from its import library IMPORTS, through a
# module-definition file and dlltool's --output-delaylib. It holds the interpreter's own
# interface only (names beginning rb_, ruby_, st_, Init_, onig, Onig): the library also exports
# C run-time and Windows names (write, Sleep@4, ...) of its own, which code outside the
# interpreter's headers must keep taking from the system.
#   cmake -DNM=... -DDLLTOOL=... -DIMPORTS=... -DLIBRARY=... -DUNDERSCORE=ON|OFF -DOUTPUT=... -P
# OUTPUT is a bare file name, written to the current folder: dlltool names the table after it.
# UNDERSCORE says that the target's C symbols have a leading underscore (32-bit Windows).
execute_process(COMMAND ${NM} ${IMPORTS} OUTPUT_VARIABLE symbols RESULT_VARIABLE failed ERROR_QUIET)
if(failed)
  message(FATAL_ERROR "${NM} failed on ${IMPORTS}")
endif()
set(prefix "__imp_")
if(UNDERSCORE)
  set(prefix "__imp__")
endif()
string(REGEX MATCHALL " I ${prefix}[^\r\n]+" entries "${symbols}")
set(definitions "LIBRARY \"${LIBRARY}\"\nEXPORTS\n")
foreach(entry IN LISTS entries)
  string(REGEX REPLACE "^ I ${prefix}" "" name "${entry}")
  if(name MATCHES "^(rb_|ruby_|st_|Init_|onig|Onig)")
    string(APPEND definitions "  ${name}\n")
  endif()
endforeach()
list(LENGTH entries count)
if(count LESS 1000)
  message(FATAL_ERROR "${IMPORTS} imports only ${count} names: not the interpreter's import library")
endif()
file(WRITE ${OUTPUT}.def "${definitions}")
execute_process(COMMAND ${DLLTOOL} --dllname ${LIBRARY} --input-def ${OUTPUT}.def --output-delaylib ${OUTPUT}
  RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "${DLLTOOL} failed to make ${OUTPUT}")
endif()
