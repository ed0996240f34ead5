# The release built twice from these sources, in two fresh build folders of
# different names, each with a space and a letter outside ASCII in its name,
# must give the same files with the same bytes: the DLLs, the installer, the
# archives and SHA256SUMS. This builds the release target, what
# scripts/release.sh writes after its test run, without the tests.
# Run with -DSOURCE=<source folder>, -DWORK=<folder for the two builds> and
# -DVARIANTS=<the builds, a list>.
file(REMOVE_RECURSE "${WORK}")
set(builds "${WORK}/first build" "${WORK}/zweiter Ordner für den Bau")
cmake_host_system_information(RESULT cores QUERY NUMBER_OF_LOGICAL_CORES)
foreach(build ${builds})
  execute_process(
    COMMAND "${CMAKE_COMMAND}" -S "${SOURCE}" -B "${build}"
            "-DCMAKE_TOOLCHAIN_FILE=${SOURCE}/cmake/mingw-i686.cmake" "-DVIS_VARIANTS=${VARIANTS}"
    OUTPUT_QUIET COMMAND_ERROR_IS_FATAL ANY)
  execute_process(COMMAND "${CMAKE_COMMAND}" --build "${build}" --target release -j${cores}
    OUTPUT_QUIET COMMAND_ERROR_IS_FATAL ANY)
endforeach()

list(GET builds 0 first)
list(GET builds 1 second)
file(GLOB released RELATIVE "${first}/release" "${first}/release/*")
file(GLOB released_again RELATIVE "${second}/release" "${second}/release/*")
if(NOT released STREQUAL released_again)
  message(FATAL_ERROR "the release folders list other files:\n${released}\n${released_again}")
endif()
list(LENGTH released count)
list(LENGTH VARIANTS zips)
math(EXPR expected "${zips} + 3")
if(NOT count EQUAL expected)
  message(FATAL_ERROR "expected the installer, a zip per build, the source archive and SHA256SUMS: ${released}")
endif()
set(compared)
foreach(name ${released})
  list(APPEND compared release/${name})
endforeach()
file(GLOB dlls RELATIVE "${first}" "${first}/dist/*/vis_qz.dll")
list(APPEND compared ${dlls} installer/uninstall_vis_qz.exe)
foreach(path ${compared})
  execute_process(COMMAND "${CMAKE_COMMAND}" -E compare_files "${first}/${path}" "${second}/${path}"
    RESULT_VARIABLE differ)
  if(differ)
    message(FATAL_ERROR "${path} differs between ${first} and ${second}")
  endif()
endforeach()
# Byte equality shows that no file names its build folder; the source folder,
# the same for both, must not be named either, so a rebuild from a clone in
# another folder gives the same bytes. The names are looked for byte by byte,
# whatever letters they hold.
foreach(path ${compared})
  file(READ "${first}/${path}" bytes HEX)
  foreach(folder "${SOURCE}" "${WORK}")
    string(HEX "${folder}" name)
    string(FIND "${bytes}" "${name}" at)
    if(NOT at EQUAL -1)
      message(FATAL_ERROR "${path} names a folder of this machine: ${folder}")
    endif()
  endforeach()
endforeach()
execute_process(COMMAND sha256sum -c SHA256SUMS WORKING_DIRECTORY "${first}/release"
  OUTPUT_QUIET COMMAND_ERROR_IS_FATAL ANY)
message(STATUS "The same bytes in both builds: ${compared}")
file(REMOVE_RECURSE "${WORK}")
