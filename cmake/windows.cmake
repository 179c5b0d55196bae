# Windows build settings: libraries that Debian has only for the host are brought in without any of
# the host's include folders, and every program links the C++ runtime statically so that it runs
# on its own (under Wine in the tests, or unzipped on a Windows machine).

# nlohmann-json's own package adds -isystem /usr/include, which puts the host's C library ahead of
# mingw's. A folder holding only its headers avoids that.
find_path(LUMIVANE_NLOHMANN_DIR nlohmann/json.hpp PATHS /usr/include NO_CMAKE_FIND_ROOT_PATH NO_DEFAULT_PATH
  REQUIRED)
set(nlohmann_include ${CMAKE_BINARY_DIR}/nlohmann-include)
file(COPY ${LUMIVANE_NLOHMANN_DIR}/nlohmann DESTINATION ${nlohmann_include})
add_library(nlohmann_json::nlohmann_json INTERFACE IMPORTED)
set_target_properties(nlohmann_json::nlohmann_json PROPERTIES INTERFACE_INCLUDE_DIRECTORIES ${nlohmann_include})

# g++ 12 defines std::type_info::operator== both inline (C++23) and in the static libstdc++ (GCC bug
# 110572); the definitions are the same function, so the linker may take either.
add_link_options(-static -static-libgcc -static-libstdc++ -Wl,--allow-multiple-definition)

# Unicode file names and paths go through the W functions; the ANSI ones would lose them.
add_compile_definitions(UNICODE _UNICODE WIN32_LEAN_AND_MEAN NOMINMAX)

# GoogleTest from Debian's sources, built with this toolchain into the build folder, and the Wine
# server that ctest keeps running for the whole test run.
macro(lumivane_windows_tests)
  set(LUMIVANE_GTEST_SOURCE /usr/src/googletest CACHE PATH "GoogleTest sources to cross-build")
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  set(gtest_disable_pthreads ON CACHE BOOL "" FORCE)
  add_subdirectory(${LUMIVANE_GTEST_SOURCE} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL SYSTEM)

  # The tests discover and run through the emulator; a wineserver kept alive between them saves
  # starting one per program (measured: 141 s against about 1 s for the same suite).
  add_test(NAME wine_server_start COMMAND ${CMAKE_CROSSCOMPILING_EMULATOR} --start-server)
  add_test(NAME wine_server_stop COMMAND ${CMAKE_CROSSCOMPILING_EMULATOR} --stop-server)
  set_tests_properties(wine_server_start PROPERTIES FIXTURES_SETUP wine_server)
  set_tests_properties(wine_server_stop PROPERTIES FIXTURES_CLEANUP wine_server)
endmacro()
