# The installed files of kelbrin-tasks: the program, the autostart entry of the login reminder,
# the (hidden) entry that opens shortcut files, and their MIME type. Its man page is installed
# with the others (packaging/CMakeLists.txt).

install(TARGETS kelbrin-tasks RUNTIME DESTINATION bin)

install(FILES packaging/kelbrin-shortcut.xml DESTINATION share/mime/packages)

# Both entries name the installed program by its full path. The autostart entry and the user
# units go where the desktop and systemd look for this prefix (packaging/install_places.cmake);
# the timers of the morning reminder and of the hourly calendar feed are not enabled.
install(CODE "
    include(\"${CMAKE_SOURCE_DIR}/packaging/install_places.cmake\")
    set(KELBRIN_DESKTOP_PROGRAM kelbrin-tasks)
    set(KELBRIN_DESKTOP_TEMPLATE \"${CMAKE_SOURCE_DIR}/packaging/kelbrin-tasks-open.desktop.in\")
    set(KELBRIN_DESKTOP_ENTRY \"\${CMAKE_INSTALL_PREFIX}/share/applications/kelbrin-tasks-open.desktop\")
    include(\"${CMAKE_SOURCE_DIR}/packaging/install_desktop_entry.cmake\")
    set(KELBRIN_DESKTOP_PROGRAM kelbrin-tasks)
    set(KELBRIN_DESKTOP_TEMPLATE \"${CMAKE_SOURCE_DIR}/packaging/kelbrin-tasks-notify.desktop.in\")
    set(KELBRIN_DESKTOP_ENTRY \"\${KELBRIN_AUTOSTART_DIR}/kelbrin-tasks-notify.desktop\")
    include(\"${CMAKE_SOURCE_DIR}/packaging/install_desktop_entry.cmake\")
    file(INSTALL \"${CMAKE_SOURCE_DIR}/packaging/systemd/kelbrin-tasks-notify.timer\"
         DESTINATION \"\${KELBRIN_USER_UNIT_DIR}\")
    set(KELBRIN_UNIT_TEMPLATE \"${CMAKE_SOURCE_DIR}/packaging/systemd/kelbrin-tasks-notify.service.in\")
    set(KELBRIN_UNIT \"\${KELBRIN_USER_UNIT_DIR}/kelbrin-tasks-notify.service\")
    include(\"${CMAKE_SOURCE_DIR}/packaging/install_user_unit.cmake\")
    file(INSTALL \"${CMAKE_SOURCE_DIR}/packaging/systemd/kelbrin-tasks-calendar.timer\"
         DESTINATION \"\${KELBRIN_USER_UNIT_DIR}\")
    set(KELBRIN_UNIT_TEMPLATE \"${CMAKE_SOURCE_DIR}/packaging/systemd/kelbrin-tasks-calendar.service.in\")
    set(KELBRIN_UNIT \"\${KELBRIN_USER_UNIT_DIR}/kelbrin-tasks-calendar.service\")
    include(\"${CMAKE_SOURCE_DIR}/packaging/install_user_unit.cmake\")")

# Completion: for bash where bash-completion's pkg-config file says, below the prefix; for zsh
# in Debian's folder for completions that packages bring.
find_package(PkgConfig QUIET)
set(KELBRIN_BASH_COMPLETIONS share/bash-completion/completions)
if(PKG_CONFIG_FOUND)
    pkg_get_variable(completions bash-completion completionsdir)
    pkg_get_variable(completions_prefix bash-completion prefix)
    if(completions AND completions_prefix AND completions MATCHES "^${completions_prefix}/(.+)")
        set(KELBRIN_BASH_COMPLETIONS ${CMAKE_MATCH_1})
    endif()
endif()
install(FILES packaging/completion/kelbrin-tasks.bash DESTINATION ${KELBRIN_BASH_COMPLETIONS}
        RENAME kelbrin-tasks)
install(FILES packaging/completion/_kelbrin-tasks DESTINATION share/zsh/vendor-completions)

# The autostart entry is a configuration file of the package: a change the administrator makes
# to it survives upgrades.
list(APPEND CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${CMAKE_SOURCE_DIR}/packaging/conffiles)
