# kelbrin.exe is a window program (no console). Like on Linux it finds its resources beside
# itself; scripts/win/dist.sh lays out the zip and the installer around it.
set_target_properties(kelbrin PROPERTIES WIN32_EXECUTABLE ON)
target_sources(kelbrin PRIVATE ${CMAKE_BINARY_DIR}/kelbrin.rc)
if(KELBRIN_TESTS)
    enable_testing()
    add_subdirectory(tests/windows)
endif()
