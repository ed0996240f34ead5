# Writes the release folder OUT: the installer, one zip archive per build
# holding vis_qz.dll, README.txt and LICENSE.txt, the source archive of the
# commit, and SHA256SUMS in the format that `sha256sum -c` reads. Run by the
# "release" target, which passes VERSION, VARIANTS, DIST, TEXTS, INSTALLER,
# SOURCE, OUT and each build's SKIN_<build>.
#
# The same commit gives the same bytes in any folder, on any machine: every
# time stamp is SOURCE_DATE_EPOCH (by default the commit's date), the
# archives list their files in a fixed order with fixed permissions and
# without owners, and nothing names the build folder.
if(DEFINED ENV{SOURCE_DATE_EPOCH})
  set(epoch $ENV{SOURCE_DATE_EPOCH})
else()
  execute_process(COMMAND git -C "${SOURCE}" log -1 --format=%ct
    OUTPUT_VARIABLE epoch OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
endif()

file(REMOVE_RECURSE "${OUT}")
file(MAKE_DIRECTORY "${OUT}")
get_filename_component(installer_name "${INSTALLER}" NAME)
file(COPY "${INSTALLER}" DESTINATION "${OUT}")
set(released ${installer_name})

foreach(variant ${VARIANTS})
  string(REPLACE " " "-" skin_slug "${SKIN_${variant}}")
  set(name vis_qz-${VERSION}-${variant}-${skin_slug}.zip)
  set(stage "${OUT}/stage/${variant}")
  file(MAKE_DIRECTORY "${stage}")
  file(COPY_FILE "${DIST}/${variant}/vis_qz.dll" "${stage}/vis_qz.dll")
  file(COPY_FILE "${TEXTS}/${variant}/vis_qz.txt" "${stage}/README.txt")
  file(COPY_FILE "${TEXTS}/LICENSE.txt" "${stage}/LICENSE.txt")
  set(files vis_qz.dll README.txt LICENSE.txt)
  execute_process(COMMAND chmod 644 ${files} WORKING_DIRECTORY "${stage}" COMMAND_ERROR_IS_FATAL ANY)
  execute_process(COMMAND touch -d @${epoch} ${files} WORKING_DIRECTORY "${stage}"
    COMMAND_ERROR_IS_FATAL ANY)
  # -X leaves out owners and extra times; the times are written in UTC.
  execute_process(COMMAND "${CMAKE_COMMAND}" -E env TZ=UTC zip -X -q "${OUT}/${name}" ${files}
    WORKING_DIRECTORY "${stage}" COMMAND_ERROR_IS_FATAL ANY)
  list(APPEND released ${name})
endforeach()
file(REMOVE_RECURSE "${OUT}/stage")

# The commit's own files, whatever the working tree holds.
set(source_name vis_qz-${VERSION}-source.tar.gz)
execute_process(
  COMMAND git -C "${SOURCE}" archive --format=tar.gz --prefix=vis_qz-${VERSION}/
          -o "${OUT}/${source_name}" HEAD
  COMMAND_ERROR_IS_FATAL ANY)
list(APPEND released ${source_name})

set(sums "")
foreach(name ${released})
  file(SHA256 "${OUT}/${name}" hash)
  string(APPEND sums "${hash}  ${name}\n")
endforeach()
file(WRITE "${OUT}/SHA256SUMS" "${sums}")
message(STATUS "Release ${VERSION} in ${OUT}:")
foreach(name ${released} SHA256SUMS)
  message(STATUS "  ${name}")
endforeach()
