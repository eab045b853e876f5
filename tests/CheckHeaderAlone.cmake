# Fails unless the public header HEADER compiles on its own, copied alone into an empty folder,
# in C and in C++, with the build's compilers and flags (FLAGS) and warnings as errors.
set(folder ${WORK}/header-alone)
file(REMOVE_RECURSE ${folder})
file(MAKE_DIRECTORY ${folder})
file(COPY ${HEADER} DESTINATION ${folder})
get_filename_component(name ${HEADER} NAME)
# A C host switches on the action IDs and reads the variables' names as texts.
file(WRITE ${folder}/alone.c "#include \"${name}\"
int main(int argc, char** argv) {
    (void)argv;
    switch (argc) {
    case ZORRUBY_ACTION_CONNECT: case ZORRUBY_ACTION_EVAL: case ZORRUBY_ACTION_SKETCHUP_CALL:
        return sizeof ZORRUBY_LAST_ERROR_VARIABLE + sizeof ZORRUBY_PATH_VARIABLE > ZORRUBY_CMDLIST_BUFFER;
    }
    return 1;
}
")
file(WRITE ${folder}/alone.cpp "#include \"${name}\"\nint main() { HostSetVariableProc set = nullptr; return set != nullptr; }\n")
separate_arguments(flags UNIX_COMMAND "${FLAGS}")
foreach(pair "${C_COMPILER};alone.c;-std=c99" "${CXX_COMPILER};alone.cpp;-std=c++20")
  list(GET pair 0 compiler)
  list(GET pair 1 source)
  list(GET pair 2 standard)
  execute_process(COMMAND ${compiler} ${flags} ${standard} -Wall -Wextra -Werror -fsyntax-only ${source}
    WORKING_DIRECTORY ${folder} RESULT_VARIABLE failed OUTPUT_VARIABLE out ERROR_VARIABLE out)
  if(failed)
    message(FATAL_ERROR "${name} does not compile alone as ${source}:\n${out}")
  endif()
endforeach()
