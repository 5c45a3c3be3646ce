# The tests' FUSE file system for the Windows build: a Linux program, built with the host's
# compiler, which mounts the share that Wine then maps to a drive letter. Gives host_slowfs and
# HOST_SLOWFS, its path.
if(NOT TARGET host_slowfs)
    find_program(HOST_CXX NAMES c++ g++ REQUIRED)
    find_program(HOST_PKG_CONFIG pkg-config REQUIRED)
    # The host's own fuse3, not the cross build's search path.
    execute_process(COMMAND ${CMAKE_COMMAND} -E env --unset=PKG_CONFIG_LIBDIR --unset=PKG_CONFIG_PATH
                            ${HOST_PKG_CONFIG} --cflags --libs fuse3
                    OUTPUT_VARIABLE HOST_FUSE3 OUTPUT_STRIP_TRAILING_WHITESPACE
                    COMMAND_ERROR_IS_FATAL ANY)
    separate_arguments(HOST_FUSE3 UNIX_COMMAND "${HOST_FUSE3}")
    set(HOST_SLOWFS ${CMAKE_BINARY_DIR}/host/slowfs CACHE INTERNAL "")
    set(source ${CMAKE_SOURCE_DIR}/tests/tools/slowfs.cpp)
    add_custom_command(OUTPUT ${HOST_SLOWFS}
        COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/host
        COMMAND ${HOST_CXX} -std=c++20 -O2 -Wall -Werror ${source} ${HOST_FUSE3} -o ${HOST_SLOWFS}
        DEPENDS ${source} VERBATIM)
    add_custom_target(host_slowfs DEPENDS ${HOST_SLOWFS})
endif()
