# A new build is one folder and one name in VIS_VARIANTS: a build folder of
# its own is configured with a copy of build A's folder as build D, whose
# skin has another name and background, and builds D's DLL and the
# installer, which then holds both builds. The folder's name holds a space
# and a letter outside ASCII, and the tests' set-up of the locales runs there
# too, as a user's clone in such a folder runs it. Run with
# -DSOURCE=<project>, -DWORK=<an empty folder to use> and
# -DTOOLCHAIN=<toolchain file>.
file(REMOVE_RECURSE "${WORK}")
file(COPY "${SOURCE}/variants/A" DESTINATION "${WORK}/variants")
file(COPY "${SOURCE}/variants/A/" DESTINATION "${WORK}/variants/D")
file(READ "${WORK}/variants/D/variant.h" header)
string(REPLACE "\"Morrow Tonbox\"" "\"Test Deck\"" header "${header}")
string(REGEX REPLACE "VARIANT_BACKGROUND_RGB [0-9, ]+" "VARIANT_BACKGROUND_RGB 10, 20, 30" header
       "${header}")
file(WRITE "${WORK}/variants/D/variant.h" "${header}")

execute_process(
  COMMAND "${CMAKE_COMMAND}" -S "${SOURCE}" -B "${WORK}/build" "-DCMAKE_TOOLCHAIN_FILE=${TOOLCHAIN}"
          "-DVIS_VARIANTS_DIR=${WORK}/variants" "-DVIS_VARIANTS=A;D"
  RESULT_VARIABLE code OUTPUT_VARIABLE out ERROR_VARIABLE out)
if(NOT code EQUAL 0)
  message(FATAL_ERROR "configuring with build D failed:\n${out}")
endif()
include(ProcessorCount)
ProcessorCount(jobs)
execute_process(COMMAND "${CMAKE_COMMAND}" --build "${WORK}/build" -j${jobs} --target vis_qz_D installer
                RESULT_VARIABLE code OUTPUT_VARIABLE out ERROR_VARIABLE out)
if(NOT code EQUAL 0)
  message(FATAL_ERROR "building build D failed:\n${out}")
endif()

file(STRINGS "${WORK}/build/dist/D/vis_qz.dll" description REGEX "QZ Analyzer Library v.* - Test Deck gui")
if(NOT description)
  message(FATAL_ERROR "build D's DLL does not name its skin")
endif()
execute_process(COMMAND "${CMAKE_CTEST_COMMAND}" --test-dir "${WORK}/build" -R "^locales$"
                        --output-on-failure
                RESULT_VARIABLE code OUTPUT_VARIABLE out ERROR_VARIABLE out)
if(NOT code EQUAL 0)
  message(FATAL_ERROR "the locales' set-up failed in ${WORK}:\n${out}")
endif()
file(GLOB installer "${WORK}/build/installer/vis_qz-*-setup.exe")
file(STRINGS "${WORK}/build/generated/builds.txt" letters)
if(NOT installer OR NOT letters STREQUAL "A;D")
  message(FATAL_ERROR "no installer of builds A and D (builds: ${letters})")
endif()
file(REMOVE_RECURSE "${WORK}")
