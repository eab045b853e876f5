# Installs the Windows package ZIP as an author would, under the Wine prefix WINEPREFIX, in the
# folder FOLDER of its drive C: the plug-in with its runtime folder in PlugIns\, an empty
# Program\ for the host and an empty Publication\ for the current folder. Sets `root` (the
# folder on this machine) and `native` (its Windows path), and the environment the host runs
# in: the build's Wine prefix, no WINEPATH, so that the plug-in finds its interpreter by itself.
function(zor_install_package folder)
  set(root ${WINEPREFIX}/drive_c/${folder})
  file(REMOVE_RECURSE ${root})
  file(MAKE_DIRECTORY ${root}/Program ${root}/Publication ${root}/unpacked)
  file(ARCHIVE_EXTRACT INPUT ${ZIP} DESTINATION ${root}/unpacked)
  file(GLOB top ${root}/unpacked/*)
  file(RENAME ${top} ${root}/PlugIns)
  set(root ${root} PARENT_SCOPE)
  set(native "C:\\${folder}" PARENT_SCOPE)

  unset(ENV{WINEPATH})
  set(ENV{WINEPREFIX} ${WINEPREFIX})
  set(ENV{WINEDEBUG} -all)
  set(ENV{WINEDLLOVERRIDES} "mscoree,mshtml=")
  set(ENV{LC_ALL} C)
  # Every Windows has the key of the network interfaces' settings, which Ruby's resolv reads
  # (RubyGems loads it); a new Wine prefix lacks it.
  if(WINE)
    execute_process(COMMAND ${WINE} reg add "HKLM\\SYSTEM\\CurrentControlSet\\Services\\Tcpip\\Parameters\\Interfaces" /f
      OUTPUT_QUIET ERROR_QUIET)
  endif()
endfunction()
