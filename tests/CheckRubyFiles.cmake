# Compiles each Ruby file of FILES (a list) with `RUBY -wc`: each must be valid Ruby that draws
# not one warning.
#   cmake -DRUBY=ruby -DFILES=a.rb;b.rb -P CheckRubyFiles.cmake
foreach(file IN LISTS FILES)
  execute_process(COMMAND ${RUBY} -wc ${file} RESULT_VARIABLE failed OUTPUT_VARIABLE output ERROR_VARIABLE errors)
  if(failed OR NOT output STREQUAL "Syntax OK\n" OR NOT errors STREQUAL "")
    message(FATAL_ERROR "${RUBY} -wc ${file} (status ${failed}):\n${output}${errors}")
  endif()
  message(STATUS "${file}: ${output}")
endforeach()
