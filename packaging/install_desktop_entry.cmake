# Runs at install time: writes the desktop entry with the installed program's full path in
# Exec, so that the menu starts it wherever the prefix is, PATH or not.
# Needs KELBRIN_DESKTOP_TEMPLATE; KELBRIN_DESKTOP_PROGRAM (default kelbrin) names the program,
# KELBRIN_DESKTOP_ENTRY (default share/applications/kelbrin.desktop) the entry's full path.

if(NOT KELBRIN_DESKTOP_PROGRAM)
    set(KELBRIN_DESKTOP_PROGRAM kelbrin)
endif()
if(NOT KELBRIN_DESKTOP_ENTRY)
    set(KELBRIN_DESKTOP_ENTRY "${CMAKE_INSTALL_PREFIX}/share/applications/kelbrin.desktop")
endif()
set(path "${CMAKE_INSTALL_PREFIX}/bin/${KELBRIN_DESKTOP_PROGRAM}")
# Exec quoting of the desktop entry format: a path with a reserved character goes in double
# quotes, with " ` $ \ escaped inside them; % is doubled; then the value's own \ escaping.
function(desktop_exec path out)
    string(REPLACE "%" "%%" exec "${path}")
    if(exec MATCHES "[ \t\n\"'\\\\><~|&;$*?#()`]")
        string(REGEX REPLACE "([\"`$\\\\])" "\\\\\\1" exec "${exec}")
        set(exec "\"${exec}\"")
    endif()
    string(REPLACE "\\" "\\\\" exec "${exec}")
    set(${out} "${exec}" PARENT_SCOPE)
endfunction()
desktop_exec("${path}" KELBRIN_EXEC)
# The window's entry runs kelbrin-tasks beside it for its action "Undo the last operation".
desktop_exec("${CMAKE_INSTALL_PREFIX}/bin/kelbrin-tasks" KELBRIN_TASKS_EXEC)
# TryExec takes the path as a plain string value: only its own \ escaping.
string(REPLACE "\\" "\\\\" KELBRIN_TRY_EXEC "${path}")

# Written straight to its place: a shared staging file in the build tree would let two
# installs running at once swap their entries.
set(entry "${KELBRIN_DESKTOP_ENTRY}")
message(STATUS "Installing: $ENV{DESTDIR}${entry}")
configure_file("${KELBRIN_DESKTOP_TEMPLATE}" "$ENV{DESTDIR}${entry}" @ONLY)
list(APPEND CMAKE_INSTALL_MANIFEST_FILES "$ENV{DESTDIR}${entry}")
unset(KELBRIN_DESKTOP_PROGRAM)
unset(KELBRIN_DESKTOP_ENTRY)
