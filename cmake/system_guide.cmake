# Script mode: writes the guide of one system, keeping the parts marked for it and dropping
# those marked for the other, so that each system's guide names its own places.
#   cmake -DSYSTEM=linux|windows -DSOURCE=<guide> -DOUTPUT=<file> -P system_guide.cmake
# A part is marked <!-- linux --> ... <!-- /linux --> or <!-- windows --> ... <!-- /windows -->.
if(SYSTEM STREQUAL "linux")
    set(other windows)
elseif(SYSTEM STREQUAL "windows")
    set(other linux)
else()
    message(FATAL_ERROR "SYSTEM must be linux or windows, not '${SYSTEM}'")
endif()
file(READ "${SOURCE}" guide)
# Marks never nest, and the smallest span is taken, so one part never swallows the next.
string(REGEX REPLACE "<!-- ${other} -->([^<]|<[^!]|<![^-]|<!-[^-]|<!--[^ ]|<!-- [^/])*<!-- /${other} -->\n?"
       "" guide "${guide}")
string(REGEX REPLACE "<!-- /?${SYSTEM} -->\n?" "" guide "${guide}")
if(guide MATCHES "<!-- /?(linux|windows) -->")
    message(FATAL_ERROR "${SOURCE}: a mark of ${CMAKE_MATCH_1} is not closed")
endif()
file(WRITE "${OUTPUT}" "${guide}")
