# Fails unless configuring the project against a Ruby older than 3.1, or against a newer one
# whose internals it was not checked against, stops with a message that says so. Each Ruby is a
# prefix holding only its package description.
#   cmake -DSOURCE=<checkout> -DWORK=<folder> -P CheckRubyRefused.cmake
file(REMOVE_RECURSE ${WORK})
foreach(case "3.0;is older than Ruby 3.1" "3.2;has not been checked" "3.4;has not been checked")
  list(GET case 0 series)
  list(GET case 1 expected)
  set(prefix ${WORK}/ruby-${series})
  file(WRITE ${prefix}/lib/pkgconfig/ruby-${series}.pc "\
ruby_version=${series}.0
RUBY_PROGRAM_VERSION=${series}.1
ruby=${prefix}/bin/ruby
Name: Ruby
Description: Object Oriented Script Language
Version: ${series}.0
Libs: -L${prefix}/lib -lruby
Cflags: -I${prefix}/include
")
  execute_process(COMMAND ${CMAKE_COMMAND} -S ${SOURCE} -B ${WORK}/build-${series} -DZORRUBY_RUBY_PREFIX=${prefix}
      -DZORRUBY_TESTS=OFF -DZORRUBY_BENCHMARKS=OFF
    RESULT_VARIABLE failed OUTPUT_VARIABLE output ERROR_VARIABLE errors)
  string(REGEX REPLACE "[ \t\r\n]+" " " said "${errors}")
  if(NOT failed OR NOT said MATCHES "Ruby ${series}\\.1 \\(ruby-${series}\\) ${expected}")
    message(FATAL_ERROR "Ruby ${series} was not refused with \"${expected}\" (status ${failed}):\n${output}${errors}")
  endif()
  message(STATUS "Ruby ${series}: refused")
endforeach()
