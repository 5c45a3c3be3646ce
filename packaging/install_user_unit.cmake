# Runs at install time: writes the systemd user service of the reminder with the installed
# program's full path in ExecStart, in systemd's quoting: within double quotes, with " and \
# escaped, and % doubled (systemd's specifier character).
# Needs KELBRIN_UNIT_TEMPLATE and KELBRIN_UNIT (the unit's full path).
set(path "${CMAKE_INSTALL_PREFIX}/bin/kelbrin-tasks")
string(REGEX REPLACE "([\\\"])" "\\\\\\1" exec "${path}")
string(REPLACE "%" "%%" exec "${exec}")
set(KELBRIN_UNIT_EXEC "\"${exec}\"")
message(STATUS "Installing: $ENV{DESTDIR}${KELBRIN_UNIT}")
configure_file("${KELBRIN_UNIT_TEMPLATE}" "$ENV{DESTDIR}${KELBRIN_UNIT}" @ONLY)
list(APPEND CMAKE_INSTALL_MANIFEST_FILES "$ENV{DESTDIR}${KELBRIN_UNIT}")
