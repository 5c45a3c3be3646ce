# kelbrin.exe is a window program (no console). Like on Linux it finds its resources beside
# itself; scripts/win/dist.sh lays out the zip and the installer around it.
set_target_properties(kelbrin PROPERTIES WIN32_EXECUTABLE ON)
if(KELBRIN_TESTS)
    enable_testing()
    add_subdirectory(tests/windows)
endif()
