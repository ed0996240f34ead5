# A player's folder whose Plugins folder holds build B's vis_qz.dll and the
# uninstaller and cannot be written, for installer_tests; ACTION=lock makes it, ACTION=unlock
# removes it. Write bits do not stop root, so as root the folders are also
# made immutable (chattr), where the file system allows it. A run cut off
# before its unlock would leave them so, and `rm -rf build` failing: the lock
# starts a watcher that makes them writable again once the CTest (the parent
# of this script) that locked them has ended. ACTION=check locks a folder from a
# shell that then ends, as a cut-off run does, and fails unless the folder can
# be removed within seconds.
# Run with -DACTION=lock|unlock|check -DDIR=<player folder> -DDLL=<build B's DLL>
# -DUNINSTALLER=<the uninstaller>.
execute_process(COMMAND id -u OUTPUT_VARIABLE uid OUTPUT_STRIP_TRAILING_WHITESPACE)
set(folders "${DIR}" "${DIR}/Plugins")

# The watcher of an earlier lock ends first: it would unlock this run's folder.
set(watcher "${DIR}.watcher")

function(unlock)
  if(EXISTS "${watcher}")
    execute_process(COMMAND sh -c [[kill "$(cat "$0")" 2>/dev/null]] "${watcher}")
    file(REMOVE "${watcher}")
  endif()
  if(EXISTS "${DIR}")
    if(uid EQUAL 0)
      execute_process(COMMAND chattr -i ${folders} ERROR_QUIET)
    endif()
    execute_process(COMMAND chmod u+w ${folders} ERROR_QUIET)
    file(REMOVE_RECURSE "${DIR}")
  endif()
endfunction()

if(ACTION STREQUAL "check")
  unlock()
  execute_process(
    COMMAND sh -c [["$0" -DACTION=lock "-DDIR=$1" "-DDLL=$2" "-DUNINSTALLER=$3" -P "$4"]]
            "${CMAKE_COMMAND}" "${DIR}" "${DLL}" "${UNINSTALLER}" "${CMAKE_CURRENT_LIST_FILE}"
    COMMAND_ERROR_IS_FATAL ANY)
  foreach(second RANGE 10)
    execute_process(COMMAND rm -rf "${DIR}" RESULT_VARIABLE failed ERROR_QUIET)
    if(NOT failed)
      return()
    endif()
    execute_process(COMMAND sleep 1)
  endforeach()
  unlock()
  message(FATAL_ERROR "${DIR} still cannot be removed 10 s after the run that locked it ended")
endif()

unlock()
if(ACTION STREQUAL "lock")
  file(MAKE_DIRECTORY "${DIR}/Plugins")
  file(COPY_FILE "${DLL}" "${DIR}/Plugins/vis_qz.dll")
  file(COPY_FILE "${UNINSTALLER}" "${DIR}/Plugins/uninstall_vis_qz.exe")
  execute_process(COMMAND chmod a-w ${folders} COMMAND_ERROR_IS_FATAL ANY)
  if(uid EQUAL 0)
    execute_process(COMMAND chattr +i ${folders} ERROR_QUIET)
  endif()
  # The shell's parent is this script's process, whose parent locked them.
  execute_process(COMMAND sh -c [[
    owner=$(sed 's/.*) [A-Za-z] \([0-9]*\).*/\1/' /proc/$PPID/stat)
    setsid sh -c 'while kill -0 "$0" 2>/dev/null; do sleep 1; done
      chattr -i "$1" "$2" 2>/dev/null; chmod u+w "$1" "$2" 2>/dev/null' \
      "$owner" "$1" "$2" </dev/null >/dev/null 2>&1 &
    echo $! >"$3"
    ]] sh ${folders} "${watcher}")
endif()
