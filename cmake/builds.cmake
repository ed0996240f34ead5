# The skin builds. Each is one folder under VIS_VARIANTS_DIR whose variant.h
# is the build's whole description; the plug-in, its resources and the skin
# generator read it as it is. From it this file writes, for the rest of the
# project, into the generated folder:
#   builds.txt  the builds' letters, one a line (the demo)
#   builds.nsh  each build's skin and look, the first build, the /BUILD=
#               choices and ForEachBuild (the installer)
#   builds.inc  every build's values, one VIS_BUILD entry each (the tests)
# and sets VIS_SKIN_<X>, VIS_LOOK_<X> and VIS_DESCRIPTION_<X>, the header
# text in VIS_DESCRIPTION_FORM (the read-me files, the release, the tests).
# Adding a build is one folder and one name in VIS_VARIANTS.

# A text fact of the build: the quoted value of #define VARIANT_<NAME>.
function(vis_build_text variant name out)
  file(STRINGS "${VIS_VARIANTS_DIR}/${variant}/variant.h" line REGEX "^#define VARIANT_${name} \"")
  if(NOT line MATCHES "^#define VARIANT_${name} \"([^\"]*)\"$")
    message(FATAL_ERROR "${VIS_VARIANTS_DIR}/${variant}/variant.h: no VARIANT_${name} text")
  endif()
  set(${out} "${CMAKE_MATCH_1}" PARENT_SCOPE)
endfunction()

set(vis_txt "")
set(vis_nsh "; Generated from each build's variant.h (cmake/builds.cmake).\n")
set(vis_each "!macro ForEachBuild MACRO\n")
set(vis_inc "// Generated from each build's variant.h (cmake/builds.cmake).\n")
set(vis_index 0)
foreach(variant ${VIS_VARIANTS})
  set(header "${VIS_VARIANTS_DIR}/${variant}/variant.h")
  if(NOT EXISTS "${header}")
    message(FATAL_ERROR "Build ${variant} of VIS_VARIANTS has no ${header}")
  endif()
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${header}")
  vis_build_text(${variant} SKIN VIS_SKIN_${variant})
  vis_build_text(${variant} LOOK VIS_LOOK_${variant})
  string(REPLACE "<skin>" "${VIS_SKIN_${variant}}" VIS_DESCRIPTION_${variant}
                 "${VIS_DESCRIPTION_FORM}")
  # What follows the version: an installed DLL of any release names its build so.
  string(FIND "${VIS_DESCRIPTION_${variant}}" "${VIS_VERSION}" at)
  string(LENGTH "${VIS_VERSION}" length)
  math(EXPR at "${at} + ${length}")
  string(SUBSTRING "${VIS_DESCRIPTION_${variant}}" ${at} -1 tail)
  string(APPEND vis_txt "${variant}\n")
  string(APPEND vis_nsh "!define SKIN_${variant} \"${VIS_SKIN_${variant}}\"\n"
                        "!define LOOK_${variant} \"${VIS_LOOK_${variant}}\"\n"
                        "!define DESCRIPTION_${variant} \"${VIS_DESCRIPTION_${variant}}\"\n"
                        "!define DESCRIPTION_TAIL_${variant} \"${tail}\"\n")
  string(APPEND vis_each "  !insertmacro \${MACRO} ${variant} ${vis_index}\n")
  # Each header in turn: its names are taken back before the next one.
  file(READ "${header}" text)
  string(REGEX MATCHALL "#define VARIANT_[A-Z_]+" names "${text}")
  string(APPEND vis_inc "#include \"${variant}/variant.h\"\nVIS_BUILD('${variant}')\n")
  foreach(name ${names})
    string(REPLACE "#define " "#undef " name "${name}")
    string(APPEND vis_inc "${name}\n")
  endforeach()
  math(EXPR vis_index "${vis_index} + 1")
endforeach()
list(GET VIS_VARIANTS 0 vis_first)
# "/BUILD=A, /BUILD=B or /BUILD=C", for the installer's message.
list(TRANSFORM VIS_VARIANTS PREPEND "/BUILD=" OUTPUT_VARIABLE vis_choices)
list(POP_BACK vis_choices vis_last)
list(JOIN vis_choices ", " vis_choices)
if(vis_choices)
  set(vis_choices "${vis_choices} or ${vis_last}")
else()
  set(vis_choices "${vis_last}")
endif()
string(APPEND vis_nsh "!define FIRST_BUILD ${vis_first}\n" "!define BUILD_CHOICES \"${vis_choices}\"\n"
                      "${vis_each}!macroend\n")
# Written only when they change, so that nothing is rebuilt for nothing.
foreach(out txt nsh inc)
  file(CONFIGURE OUTPUT "${VIS_GENERATED_DIR}/builds.${out}" CONTENT "${vis_${out}}" @ONLY)
endforeach()
