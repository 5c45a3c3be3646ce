# Runs at install time: where the login reminder's autostart entry and the systemd user units go,
# so that the desktop and systemd find them for the prefix installed into.
#   /usr                 /etc/xdg/autostart and /usr/lib/systemd/user (the package)
#   /usr/local           /etc/xdg/autostart and /usr/local/lib/systemd/user
#   the user's own home  $XDG_CONFIG_HOME/autostart and $XDG_DATA_HOME/systemd/user (as the base
#                        directory rules default them: ~/.config and ~/.local/share), since
#                        neither the desktop nor systemd looks below a prefix such as ~/.local
#   any other prefix     its etc/xdg/autostart and lib/systemd/user (a staging folder, /opt/...)
# Sets KELBRIN_AUTOSTART_DIR and KELBRIN_USER_UNIT_DIR.

# A base directory from the environment, when it is absolute (a relative one is ignored).
function(kelbrin_base_dir variable fallback result)
    set(value "$ENV{${variable}}")
    if(NOT IS_ABSOLUTE "${value}")
        set(value "${fallback}")
    endif()
    set(${result} "${value}" PARENT_SCOPE)
endfunction()

set(kelbrin_home "$ENV{HOME}")
string(FIND "${CMAKE_INSTALL_PREFIX}/" "${kelbrin_home}/" kelbrin_home_at)
if(CMAKE_INSTALL_PREFIX STREQUAL "/usr" OR CMAKE_INSTALL_PREFIX STREQUAL "/usr/local")
    set(KELBRIN_AUTOSTART_DIR /etc/xdg/autostart)
    set(KELBRIN_USER_UNIT_DIR "${CMAKE_INSTALL_PREFIX}/lib/systemd/user")
elseif(IS_ABSOLUTE "${kelbrin_home}" AND NOT kelbrin_home STREQUAL "/" AND kelbrin_home_at EQUAL 0)
    kelbrin_base_dir(XDG_CONFIG_HOME "${kelbrin_home}/.config" config_home)
    kelbrin_base_dir(XDG_DATA_HOME "${kelbrin_home}/.local/share" data_home)
    set(KELBRIN_AUTOSTART_DIR "${config_home}/autostart")
    set(KELBRIN_USER_UNIT_DIR "${data_home}/systemd/user")
else()
    set(KELBRIN_AUTOSTART_DIR "${CMAKE_INSTALL_PREFIX}/etc/xdg/autostart")
    set(KELBRIN_USER_UNIT_DIR "${CMAKE_INSTALL_PREFIX}/lib/systemd/user")
endif()
