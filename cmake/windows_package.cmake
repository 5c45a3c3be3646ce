# kelbrin.exe is a window program (no console). Like on Linux it finds its resources beside
# itself; scripts/win/dist.sh lays out the zip and the installer around it.
set_target_properties(kelbrin PROPERTIES WIN32_EXECUTABLE ON)
target_sources(kelbrin PRIVATE ${CMAKE_BINARY_DIR}/kelbrin.rc)

# `dist`: kelbrin-<version>-win64.zip and kelbrin-<version>-setup.exe in KELBRIN_DIST_DIR, both
# packing what the install rules below put in the stage;
# `screenshot`: the window of the laid-out program at 96, 120 and 144 DPI (on a display).
set(KELBRIN_DIST_DIR ${CMAKE_SOURCE_DIR}/dist CACHE PATH "Where the Windows package goes")
add_custom_target(dist
    COMMAND bash ${CMAKE_SOURCE_DIR}/scripts/win/dist.sh ${CMAKE_BINARY_DIR} ${KELBRIN_DIST_DIR}
            ${PROJECT_VERSION}
    DEPENDS kelbrin kelbrin-tasks VERBATIM)
set(KELBRIN_DIST_EXE ${KELBRIN_DIST_DIR}/kelbrin-${PROJECT_VERSION}-win64/bin/kelbrin.exe)
add_custom_target(screenshot
    COMMAND bash ${CMAKE_SOURCE_DIR}/scripts/win/screenshot.sh ${KELBRIN_DIST_EXE}
            ${CMAKE_SOURCE_DIR}/docs/screenshot-windows.png 96
    COMMAND bash ${CMAKE_SOURCE_DIR}/scripts/win/screenshot.sh ${KELBRIN_DIST_EXE}
            ${CMAKE_SOURCE_DIR}/docs/screenshot-windows-120dpi.png 120
    COMMAND bash ${CMAKE_SOURCE_DIR}/scripts/win/screenshot.sh ${KELBRIN_DIST_EXE}
            ${CMAKE_SOURCE_DIR}/docs/screenshot-windows-144dpi.png 144
    VERBATIM)
# kelbrin-tasks.exe finds the Tcl/Tk DLLs beside it, as in the package's bin/: the window's
# operations that it shares bring them into its imports.
set(KELBRIN_WIN_DLLS ${KELBRIN_WIN_DEPS}/bin/tcl86.dll ${KELBRIN_WIN_DEPS}/bin/tk86.dll)
if(EXISTS ${KELBRIN_WIN_DEPS}/bin/zlib1.dll)
    list(APPEND KELBRIN_WIN_DLLS ${KELBRIN_WIN_DEPS}/bin/zlib1.dll)
endif()
add_custom_command(TARGET kelbrin-tasks POST_BUILD
    COMMAND ${CMAKE_COMMAND} -E copy_if_different ${KELBRIN_WIN_DLLS} $<TARGET_FILE_DIR:kelbrin-tasks>)

# The package: bin/ holds the programs, the DLLs and the resources, which the programs find
# beside themselves; lib/ holds Tcl/Tk's script libraries, where tcl86.dll looks for them. The
# guide is Windows' own, and Tcl/Tk's demos, static libraries and configuration scripts are for
# building, not for running.
install(TARGETS kelbrin kelbrin-tasks RUNTIME DESTINATION bin)
install(PROGRAMS ${KELBRIN_WIN_DLLS} DESTINATION bin)
install(DIRECTORY resources DESTINATION bin USE_SOURCE_PERMISSIONS
        PATTERN make_icon.sh EXCLUDE REGEX "/guide/index\\.html$" EXCLUDE)
install(FILES ${KELBRIN_GUIDE} DESTINATION bin/resources/guide)
install(DIRECTORY ${KELBRIN_WIN_DEPS}/lib/tcl8.6 ${KELBRIN_WIN_DEPS}/lib/tk8.6
                  ${KELBRIN_WIN_DEPS}/lib/tcl8
        DESTINATION lib USE_SOURCE_PERMISSIONS
        REGEX "/tk8\\.6/demos$" EXCLUDE PATTERN "*.a" EXCLUDE PATTERN "*Config.sh" EXCLUDE)
if(KELBRIN_TESTS)
    enable_testing()
    add_subdirectory(tests/windows)
endif()
if(KELBRIN_BENCH)
    add_subdirectory(bench)
endif()
