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

# The program in two faces, built from the same sources: lumivane.exe, a GUI program that opens no
# console (what a double-click or the Start menu starts), and lumivane.com, a console program for
# shells, which wait for it, see its output and get its exit code (typing `lumivane` runs the .com:
# .COM comes before .EXE in PATHEXT). Both carry the same resources: version information, the
# application icon (rendered from the page's own icon.svg) and the manifest.
enable_language(RC)
find_program(LUMIVANE_RSVG_CONVERT rsvg-convert REQUIRED)
find_program(LUMIVANE_ICOTOOL icotool REQUIRED)

set(LUMIVANE_ICON_SOURCE ${PROJECT_SOURCE_DIR}/ui/public/icon.svg)
set(icon_dir ${CMAKE_BINARY_DIR}/icon)
set(LUMIVANE_ICON_FILE ${icon_dir}/lumivane.ico)
set(LUMIVANE_MANIFEST_FILE ${PROJECT_SOURCE_DIR}/packaging/windows/lumivane.manifest)
# 16, 32 and 128 pixels as 32-bit images, 256 pixels as PNG.
set(icon_pngs)
foreach(size 16 32 128 256)
  list(APPEND icon_pngs ${icon_dir}/icon-${size}.png)
  list(APPEND icon_render_commands
    COMMAND ${LUMIVANE_RSVG_CONVERT} --width=${size} --height=${size} --format=png
      --output=${icon_dir}/icon-${size}.png ${LUMIVANE_ICON_SOURCE})
endforeach()
add_custom_command(OUTPUT ${LUMIVANE_ICON_FILE}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${icon_dir}
  ${icon_render_commands}
  COMMAND ${LUMIVANE_ICOTOOL} --create --output=${LUMIVANE_ICON_FILE}
    ${icon_dir}/icon-16.png ${icon_dir}/icon-32.png ${icon_dir}/icon-128.png --raw=${icon_dir}/icon-256.png
  DEPENDS ${LUMIVANE_ICON_SOURCE}
  COMMENT "Rendering the application icon from icon.svg"
  VERBATIM)
add_custom_target(lumivane_icon DEPENDS ${LUMIVANE_ICON_FILE})

# The numeric version has four parts; project() may give fewer.
set(LUMIVANE_PRODUCT_NAME ${PROJECT_NAME})
set(LUMIVANE_VERSION_PATCH 0)
set(LUMIVANE_VERSION_TWEAK 0)
if(NOT PROJECT_VERSION_PATCH STREQUAL "")
  set(LUMIVANE_VERSION_PATCH ${PROJECT_VERSION_PATCH})
endif()
if(NOT PROJECT_VERSION_TWEAK STREQUAL "")
  set(LUMIVANE_VERSION_TWEAK ${PROJECT_VERSION_TWEAK})
endif()
set(LUMIVANE_RESOURCE_FILE ${CMAKE_BINARY_DIR}/generated/lumivane.rc)
configure_file(${PROJECT_SOURCE_DIR}/packaging/windows/lumivane.rc.in ${LUMIVANE_RESOURCE_FILE} @ONLY)
set_source_files_properties(${LUMIVANE_RESOURCE_FILE} PROPERTIES
  OBJECT_DEPENDS "${LUMIVANE_ICON_FILE};${LUMIVANE_MANIFEST_FILE}")

# The shipped files are stripped; their debug information stays in the build folder as FILE.debug,
# which a debugger finds through the link the stripped file carries.
function(lumivane_split_debug_information target)
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND ${CMAKE_OBJCOPY} --only-keep-debug $<TARGET_FILE_NAME:${target}> $<TARGET_FILE_NAME:${target}>.debug
    COMMAND ${CMAKE_OBJCOPY} --strip-all --add-gnu-debuglink=$<TARGET_FILE_NAME:${target}>.debug
      $<TARGET_FILE_NAME:${target}>
    WORKING_DIRECTORY $<TARGET_FILE_DIR:${target}>
    VERBATIM)
endfunction()

# Runs at the end of the top folder, once every part has added what lumivane.exe links: the console
# twin takes the same sources, libraries and settings.
function(lumivane_windows_programs)
  if(NOT TARGET lumivane)
    return()
  endif()
  get_target_property(sources lumivane SOURCES)
  add_executable(lumivane_console ${sources})
  foreach(property LINK_LIBRARIES INCLUDE_DIRECTORIES COMPILE_DEFINITIONS COMPILE_OPTIONS LINK_OPTIONS)
    get_target_property(value lumivane ${property})
    if(value)
      set_property(TARGET lumivane_console PROPERTY ${property} ${value})
    endif()
  endforeach()
  get_target_property(dependencies lumivane MANUALLY_ADDED_DEPENDENCIES)
  if(dependencies)
    add_dependencies(lumivane_console ${dependencies})
  endif()
  set_target_properties(lumivane PROPERTIES WIN32_EXECUTABLE ON)
  set_target_properties(lumivane_console PROPERTIES OUTPUT_NAME lumivane SUFFIX .com)
  foreach(program lumivane lumivane_console)
    target_sources(${program} PRIVATE ${LUMIVANE_RESOURCE_FILE})
    add_dependencies(${program} lumivane_icon)
    lumivane_split_debug_information(${program})
  endforeach()
  install(TARGETS lumivane lumivane_console RUNTIME DESTINATION .)

  if(LUMIVANE_TESTS)
    # The resource tests read both programs.
    if(TARGET test_platform)
      add_dependencies(test_platform lumivane_console)
    endif()
    add_test(NAME windows_shipped_files
      COMMAND bash ${PROJECT_SOURCE_DIR}/tests/packaging/windows-shipped-files ${CMAKE_BINARY_DIR}
        ${LUMIVANE_MANIFEST_FILE})
  endif()
endfunction()
cmake_language(DEFER DIRECTORY ${PROJECT_SOURCE_DIR} CALL lumivane_windows_programs)

# Packages (cpack in the build folder): the ZIP is the portable form, the NSIS installer installs for
# the user who runs it, without administrator rights (packaging/windows/NSIS.template.in).
macro(lumivane_windows_package)
  set(CPACK_GENERATOR ZIP NSIS)
  set(CPACK_PACKAGE_NAME ${PROJECT_NAME})
  set(CPACK_PACKAGE_VENDOR ${PROJECT_NAME})
  set(CPACK_PACKAGE_FILE_NAME ${PROJECT_NAME}-${PROJECT_VERSION}-windows-x64)
  set(CPACK_PACKAGE_INSTALL_DIRECTORY LumiVane)
  set(CPACK_NSIS_MUI_ICON ${LUMIVANE_ICON_FILE})
  set(CPACK_NSIS_MUI_UNIICON ${LUMIVANE_ICON_FILE})
  set(CPACK_NSIS_COMPRESSOR "/SOLID lzma")
  set(CPACK_PROJECT_CONFIG_FILE ${PROJECT_SOURCE_DIR}/packaging/windows/cpack-options.cmake)
  # CPack takes its NSIS template from here.
  list(PREPEND CMAKE_MODULE_PATH ${PROJECT_SOURCE_DIR}/packaging/windows)
  include(CPack)
endmacro()
