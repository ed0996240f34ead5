# The README's table of the builds says what each build's variant.h says, a
# row a build, and no more rows. Run with -DREADME=<README.md> and -DROWS=<the
# expected rows, a list>.
file(STRINGS "${README}" rows REGEX "^\\| [A-Z] \\| ")
if(NOT rows STREQUAL ROWS)
  string(REPLACE ";" "\n" rows "${rows}")
  string(REPLACE ";" "\n" ROWS "${ROWS}")
  message(FATAL_ERROR "The README's build table reads\n${rows}\nbut the builds give\n${ROWS}")
endif()
