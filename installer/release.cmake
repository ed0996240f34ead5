# Writes the release folder OUT: the installer, one zip archive per build
# holding vis_qz.dll, README.txt and LICENSE.txt, and SHA256SUMS in the
# format that `sha256sum -c` reads. Run by the "release" target, which passes
# VERSION, VARIANTS, DIST, INSTALLER, LICENSE, README, OUT and each build's
# SKIN_<build> and LOOK_<build>.
file(REMOVE_RECURSE ${OUT})
file(MAKE_DIRECTORY ${OUT})
get_filename_component(installer_name ${INSTALLER} NAME)
file(COPY ${INSTALLER} DESTINATION ${OUT})
set(released ${installer_name})

foreach(variant ${VARIANTS})
  set(BUILD ${variant})
  set(SKIN ${SKIN_${variant}})
  set(LOOK ${LOOK_${variant}})
  string(REPLACE " " "-" skin_slug "${SKIN}")
  set(name vis_qz-${VERSION}-${variant}-${skin_slug}.zip)
  set(stage ${OUT}/stage/${variant})
  file(MAKE_DIRECTORY ${stage})
  file(COPY ${DIST}/${variant}/vis_qz.dll DESTINATION ${stage})
  # The texts with Windows line ends, for the editors of the player's users.
  configure_file(${README} ${stage}/README.txt @ONLY NEWLINE_STYLE CRLF)
  file(READ ${LICENSE} licence)
  string(REPLACE "\n" "\r\n" licence "${licence}")
  file(WRITE ${stage}/LICENSE.txt "${licence}")
  execute_process(
    COMMAND ${CMAKE_COMMAND} -E tar cf ${OUT}/${name} --format=zip vis_qz.dll README.txt LICENSE.txt
    WORKING_DIRECTORY ${stage}
    RESULT_VARIABLE result)
  if(result)
    message(FATAL_ERROR "cannot write ${name}")
  endif()
  list(APPEND released ${name})
endforeach()
file(REMOVE_RECURSE ${OUT}/stage)

set(sums "")
foreach(name ${released})
  file(SHA256 ${OUT}/${name} hash)
  string(APPEND sums "${hash}  ${name}\n")
endforeach()
file(WRITE ${OUT}/SHA256SUMS "${sums}")
message(STATUS "Release ${VERSION} in ${OUT}:")
foreach(name ${released} SHA256SUMS)
  message(STATUS "  ${name}")
endforeach()
