# Gems as an author installs them: with the demo host beside the plug-in, offline, from the
# gemspecs in tests/gems. zor_gem_steps(HOST FOLDER WORK) runs HOST (a command list: the
# demo host, after an emulator when there is one) whose plug-in lies in FOLDER, in the
# scratch folder WORK, and appends what went wrong to `failures` in the caller's scope.
#  - A gem written in Ruby only is built and installed into the gem folder beside the
#    plug-in, then required by an evaluation; the host process's GEM_HOME, GEM_PATH and
#    RUBYLIB steer none of it.
#  - A gem with a native extension that cannot be compiled is refused with what is missing,
#    and nothing of it is installed. COMPILER_PATH, when set, is the PATH that leaves out
#    the compiler (Windows has no compiler for the plug-in's Ruby anyway).
#  - The settings file's GemFolder names another folder, relative to the plug-in's.
set(zor_gem_sources ${CMAKE_CURRENT_LIST_DIR}/gems)

# Runs HOST (a command list) with ARGN in the folder DIRECTORY, and expects its exit status and
# that its output (standard output and error, CR LF read as LF) matches PATTERN; appends what
# went wrong to `failures` in the caller's scope.
function(zor_host_step host directory expected_rc pattern)
  execute_process(COMMAND ${host} ${ARGN} WORKING_DIRECTORY ${directory}
    OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE rc)
  string(REPLACE "\r" "" text "${out}${err}")
  if(NOT rc STREQUAL expected_rc OR NOT text MATCHES "${pattern}")
    list(APPEND failures "zorhost ${ARGN}: exit ${rc} (expected ${expected_rc}), output:\n${text}")
    set(failures ${failures} PARENT_SCOPE)
  endif()
endfunction()

function(zor_gem_steps host folder work)
  file(REMOVE_RECURSE ${work} ${folder}/zorRuby-gems)
  file(COPY ${zor_gem_sources}/greeter ${zor_gem_sources}/adder DESTINATION ${work})
  # A decoy the environment points at: found, it would answer something else.
  file(MAKE_DIRECTORY ${work}/decoy ${work}/no-compiler)
  file(WRITE ${work}/decoy/greeter.rb "module Greeter; def self.hello(_) = 'from RUBYLIB'; end\n")

  function(step directory expected_rc pattern)
    zor_host_step("${host}" ${directory} ${expected_rc} "${pattern}" ${ARGN})
    set(failures ${failures} PARENT_SCOPE)
  endfunction()
  function(expect_file path what)
    if(NOT EXISTS ${path})
      list(APPEND failures "${what}: ${path} is missing")
      set(failures ${failures} PARENT_SCOPE)
    endif()
  endfunction()

  step(${work}/greeter 0 "Successfully built RubyGem" gem build greeter.gemspec)
  expect_file(${work}/greeter/greeter-1.0.gem "the built gem")

  set(ENV{GEM_HOME} ${work}/gem-home)
  set(ENV{GEM_PATH} ${work}/gem-home)
  set(ENV{RUBYLIB} ${work}/decoy)
  step(${work}/greeter 0 "Successfully installed greeter-1.0" gem install greeter-1.0.gem)
  expect_file(${folder}/zorRuby-gems/gems/greeter-1.0/lib/greeter.rb "the installed gem")
  if(EXISTS ${work}/gem-home)
    list(APPEND failures "GEM_HOME was used: ${work}/gem-home exists")
  endif()
  step(${work} 0 "^hello, author\n$" eval "require('greeter') && Greeter.hello('author')")
  step(${work} 0 "^greeter \\(1\\.0\\)\n$" gem list greeter)
  unset(ENV{GEM_HOME})
  unset(ENV{GEM_PATH})
  unset(ENV{RUBYLIB})

  step(${work}/adder 0 "Successfully built RubyGem" gem build adder.gemspec)
  if(DEFINED COMPILER_PATH)
    set(path $ENV{PATH})
    set(ENV{PATH} ${COMPILER_PATH})
  endif()
  step(${work}/adder 1 "adder-1\\.0 has a native extension \\(ext/adder/extconf\\.rb\\), which must be compiled, and it cannot be compiled here: .*a C compiler"
    gem install adder-1.0.gem)
  if(DEFINED COMPILER_PATH)
    set(ENV{PATH} ${path})
  endif()
  if(EXISTS ${folder}/zorRuby-gems/gems/adder-1.0)
    list(APPEND failures "the refused gem was installed")
  endif()

  # Another folder, named by the settings file relative to the plug-in's folder.
  set(settings ${folder}/zorRuby.ini)
  set(kept "")
  set(had_settings NO)
  if(EXISTS ${settings})
    set(had_settings YES)
    file(READ ${settings} kept)
  endif()
  file(WRITE ${settings} "[Evaluation]\nGemFolder=../other-gems\n")
  step(${work}/greeter 0 "Successfully installed greeter-1.0" gem install --no-document greeter-1.0.gem)
  expect_file(${folder}/../other-gems/gems/greeter-1.0/lib/greeter.rb "the gem in the named folder")
  file(REMOVE_RECURSE ${folder}/../other-gems)
  if(had_settings)
    file(WRITE ${settings} "${kept}")
  else()
    file(REMOVE ${settings})
  endif()
  set(failures ${failures} PARENT_SCOPE)
endfunction()
