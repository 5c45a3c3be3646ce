# The Windows build's dependencies, from the folder that scripts/win/deps.sh built: Tcl/Tk as
# DLLs, ICU linked in statically; the C and C++ runtimes are linked in too, so kelbrin.exe needs
# no DLL beyond Tcl's and Tk's.
if(NOT KELBRIN_WIN_DEPS OR NOT EXISTS ${KELBRIN_WIN_DEPS}/.complete)
    message(FATAL_ERROR "KELBRIN_WIN_DEPS must name the folder made by scripts/win/deps.sh")
endif()
set(TCL_INCLUDE_PATH ${KELBRIN_WIN_DEPS}/include)
set(TK_INCLUDE_PATH ${KELBRIN_WIN_DEPS}/include)
set(TCL_LIBRARY ${KELBRIN_WIN_DEPS}/lib/libtcl86.dll.a)
set(TK_LIBRARY ${KELBRIN_WIN_DEPS}/lib/libtk86.dll.a)
# The DLLs that a program linked with Tcl/Tk needs beside it: the package's bin/ holds them, and
# the build's programs and tests find them so too.
set(KELBRIN_WIN_DLLS ${KELBRIN_WIN_DEPS}/bin/tcl86.dll ${KELBRIN_WIN_DEPS}/bin/tk86.dll)
if(EXISTS ${KELBRIN_WIN_DEPS}/bin/zlib1.dll)
    list(APPEND KELBRIN_WIN_DLLS ${KELBRIN_WIN_DEPS}/bin/zlib1.dll)
endif()
add_library(kelbrin_icu INTERFACE)
target_include_directories(kelbrin_icu SYSTEM INTERFACE ${KELBRIN_WIN_DEPS}/include)
target_link_libraries(kelbrin_icu INTERFACE ${KELBRIN_WIN_DEPS}/lib/libsicuuc.a
                                            ${KELBRIN_WIN_DEPS}/lib/libsicudt.a)
target_compile_definitions(kelbrin_icu INTERFACE U_STATIC_IMPLEMENTATION)
add_library(ICU::uc ALIAS kelbrin_icu)
add_library(ICU::data ALIAS kelbrin_icu)

# UTF-16 W functions only; localtime_r as on Linux; no min/max macros.
add_compile_definitions(UNICODE _UNICODE NOMINMAX WIN32_LEAN_AND_MEAN _POSIX_THREAD_SAFE_FUNCTIONS)
add_link_options(-static-libgcc -static-libstdc++ -static)
set(KELBRIN_SYSTEM_LIBRARIES shell32 comctl32 ole32 uuid advapi32)

# kelbrin.exe's resources: its icon, its manifest and its version information, the version
# written as Windows' four numbers (1.05 is 1,5,0,0).
enable_language(RC)
math(EXPR KELBRIN_VERSION_MAJOR "${PROJECT_VERSION_MAJOR} + 0")
math(EXPR KELBRIN_VERSION_MINOR "${PROJECT_VERSION_MINOR} + 0")
set(KELBRIN_VERSION4 ${KELBRIN_VERSION_MAJOR}.${KELBRIN_VERSION_MINOR}.0.0)
set(KELBRIN_VERSION_COMMAS ${KELBRIN_VERSION_MAJOR},${KELBRIN_VERSION_MINOR},0,0)
set(KELBRIN_ICON ${CMAKE_SOURCE_DIR}/resources/icon.ico)
set(KELBRIN_MANIFEST ${CMAKE_BINARY_DIR}/kelbrin.exe.manifest)
configure_file(packaging/windows/kelbrin.exe.manifest.in ${KELBRIN_MANIFEST} @ONLY)
# kelbrin-tasks.exe carries the same icon, which its notification shows, and its own names.
foreach(program kelbrin kelbrin-tasks)
    set(KELBRIN_RC_PROGRAM ${program})
    if(program STREQUAL kelbrin)
        set(KELBRIN_RC_DESCRIPTION_JA "Kelbrin 期日タスク一覧")
        set(KELBRIN_RC_DESCRIPTION_EN "Kelbrin due-date task list")
    else()
        set(KELBRIN_RC_DESCRIPTION_JA "Kelbrin タスクのコマンド")
        set(KELBRIN_RC_DESCRIPTION_EN "Kelbrin tasks on the command line")
    endif()
    configure_file(packaging/windows/kelbrin.rc.in ${CMAKE_BINARY_DIR}/${program}.rc @ONLY)
    set_property(SOURCE ${CMAKE_BINARY_DIR}/${program}.rc APPEND PROPERTY OBJECT_DEPENDS
                 ${KELBRIN_ICON} ${KELBRIN_MANIFEST})
endforeach()
