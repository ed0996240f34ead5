# A player's folder whose Plugins folder holds build B's vis_qz.dll and the
# uninstaller and cannot be written, for installer_tests; ACTION=lock makes it, ACTION=unlock
# removes it. Write bits do not stop root, so as root the folders are also
# made immutable (chattr), where the file system allows it.
# Run with -DACTION=lock|unlock -DDIR=<player folder> -DDLL=<build B's DLL>
# -DUNINSTALLER=<the uninstaller>.
execute_process(COMMAND id -u OUTPUT_VARIABLE uid OUTPUT_STRIP_TRAILING_WHITESPACE)
set(folders "${DIR}" "${DIR}/Plugins")
if(EXISTS "${DIR}")
  if(uid EQUAL 0)
    execute_process(COMMAND chattr -i ${folders} ERROR_QUIET)
  endif()
  execute_process(COMMAND chmod u+w ${folders} ERROR_QUIET)
  file(REMOVE_RECURSE "${DIR}")
endif()
if(ACTION STREQUAL "lock")
  file(MAKE_DIRECTORY "${DIR}/Plugins")
  file(COPY_FILE "${DLL}" "${DIR}/Plugins/vis_qz.dll")
  file(COPY_FILE "${UNINSTALLER}" "${DIR}/Plugins/uninstall_vis_qz.exe")
  execute_process(COMMAND chmod a-w ${folders} COMMAND_ERROR_IS_FATAL ANY)
  if(uid EQUAL 0)
    execute_process(COMMAND chattr +i ${folders} ERROR_QUIET)
  endif()
endif()
