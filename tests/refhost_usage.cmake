# refhost.exe as a shell sees it: --help prints the usage to standard output
# and succeeds; an unknown option prints the reason and the usage to standard
# error and fails with 2; a run of a built DLL in a player folder of its own
# saves its capture into a folder whose name holds a space and a letter
# outside ASCII, and closes the player inside the About box. Then the
# command scripts/refhost.sh as a user types it, with paths relative to a
# folder whose name holds spaces and letters outside ASCII, without a display
# and with one: it saves both modules' last frames where --out says and says
# so, no stop stalls, and no plugin.ini is left beside the DLL. Run with
# -DREFHOST=<refhost.exe>, -DLAUNCHER=<the test launcher and its build
# folder, a list>, -DDLL=<a built vis_qz.dll>, -DSOURCE=<the project folder>,
# -DBUILD=<its build folder> and -DWORK=<a folder to use>.
execute_process(COMMAND ${LAUNCHER} "${REFHOST}" --help
  OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE code)
if(NOT code EQUAL 0 OR NOT out MATCHES "^usage: refhost <plugin.dll> \\[options\\]\r?\n  --help"
   OR NOT err STREQUAL "")
  message(FATAL_ERROR "--help: exit ${code}\nstdout:\n${out}\nstderr:\n${err}")
endif()
execute_process(COMMAND ${LAUNCHER} "${REFHOST}" --bogus a.dll
  OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE code)
if(NOT code EQUAL 2 OR NOT err MATCHES "^refhost: unknown option or missing value: --bogus\r?\nusage: refhost"
   OR NOT out STREQUAL "")
  message(FATAL_ERROR "--bogus: exit ${code}\nstdout:\n${out}\nstderr:\n${err}")
endif()

file(REMOVE_RECURSE "${WORK}")
set(shots "${WORK}/shots ü")
file(MAKE_DIRECTORY "${WORK}/player")
execute_process(COMMAND ${LAUNCHER} "${REFHOST}" "Z:${DLL}" --player-folder "Z:${WORK}/player"
                        --module 0 --frames 5 --capture 5 --out "Z:${shots}" --close-in 1
  OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE code)
if(NOT code EQUAL 0 OR NOT out MATCHES "closed the player inside the loop: .*the loop ended by itself"
   OR NOT EXISTS "${shots}/analyzer_frame005.png")
  message(FATAL_ERROR "a run closed inside the About box: exit ${code}\nstdout:\n${out}\n"
                      "stderr:\n${err}")
endif()

# The caller's folder: the command's own folder linked in, the DLL where the
# command names it, and a second of a 440 Hz tone as its music.
set(caller "${WORK}/caller's Müsik à")
file(MAKE_DIRECTORY "${caller}/build/dist/A")
file(COPY "${DLL}" DESTINATION "${caller}/build/dist/A")
file(CREATE_LINK "${SOURCE}/scripts" "${caller}/scripts" SYMBOLIC)
execute_process(COMMAND perl -e [[
  my ($rate, $data) = (22050, "");
  $data .= pack("s<s<", (int(12000 * sin($_ * 2 * 3.14159265 * 440 / $rate))) x 2) for 1 .. $rate;
  print "RIFF", pack("V", 36 + length $data), "WAVEfmt ", pack("VvvVVvv", 16, 1, 2, $rate, $rate * 4, 4, 16),
        "data", pack("V", length $data), $data;]]
  OUTPUT_FILE "${caller}/music.wav" RESULT_VARIABLE code)
if(NOT code EQUAL 0)
  message(FATAL_ERROR "cannot write music.wav: ${code}")
endif()
set(command scripts/refhost.sh build/dist/A/vis_qz.dll --wav music.wav --frames 120 --out shots/)
# With a display: a virtual one of the test's own, as a user's. (No
# semicolons: the command is a CMake list.)
set(with_display bash -c [[source "$0/scripts/wine-env.sh" --functions && vis_start_display || exit
  "$@"
  status=$?
  kill "$VIS_XVFB_PID"
  exit $status]] "${SOURCE}")
foreach(display without with)
  set(run ${command})
  if(display STREQUAL with)
    set(run ${with_display} ${command})
  endif()
  file(REMOVE_RECURSE "${caller}/shots")
  execute_process(COMMAND "${CMAKE_COMMAND}" -E env --unset=DISPLAY "VIS_BUILD=${BUILD}" ${run}
    WORKING_DIRECTORY "${caller}" OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE code)
  set(report "exit ${code}\nstdout:\n${out}\nstderr:\n${err}")
  string(FIND "${out}" "\nrefhost.sh: 2 picture(s) in ${caller}/shots\n" said)
  if(NOT code EQUAL 0 OR said EQUAL -1
     OR NOT EXISTS "${caller}/shots/analyzer_frame120.png"
     OR NOT EXISTS "${caller}/shots/vu_meter_frame120.png")
    message(FATAL_ERROR "scripts/refhost.sh ${display} a display: not both pictures saved and "
                        "said\n${report}")
  endif()
  # Wine stalls two seconds at a hide or destroy where its windows are
  # managed; a Quit takes milliseconds otherwise.
  if(NOT out MATCHES "\nmodule 0 [^\n]*\n.*\nQuit took ([0-9]+) ms\n.*\nmodule 1 [^\n]*\n.*\nQuit took ([0-9]+) ms\n"
     OR CMAKE_MATCH_1 GREATER_EQUAL 1500 OR CMAKE_MATCH_2 GREATER_EQUAL 1500)
    message(FATAL_ERROR "scripts/refhost.sh ${display} a display: a stop stalled, or a module "
                        "did not stop\n${report}")
  endif()
  if(EXISTS "${caller}/build/dist/A/plugin.ini")
    message(FATAL_ERROR "scripts/refhost.sh left a plugin.ini beside the DLL\n${report}")
  endif()
endforeach()
file(REMOVE_RECURSE "${WORK}")
