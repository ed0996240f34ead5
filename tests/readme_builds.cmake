# The user's guide's table of the builds (docs/user-guide.md, which each
# build's read-me holds too) says what each build's variant.h says, a row a
# build, and no more rows. Run with -DGUIDE=<the guide> and -DROWS=<the
# expected rows, a list>.
file(STRINGS "${GUIDE}" rows REGEX "^\\| [A-Z] \\| ")
if(NOT rows STREQUAL ROWS)
  string(REPLACE ";" "\n" rows "${rows}")
  string(REPLACE ";" "\n" ROWS "${ROWS}")
  message(FATAL_ERROR "The user's guide's build table reads\n${rows}\nbut the builds give\n${ROWS}")
endif()
