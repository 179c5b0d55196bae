# What the Linux package installs (debian/rules turns it on). The program and its window module lie
# together in a private folder, because the program loads the module from its own folder;
# /usr/bin/lumivane is a link to it (debian/lumivane.links).
set(lumivane_app_id org.lumivane.LumiVane)
set(lumivane_private_dir lib/lumivane)

install(TARGETS lumivane RUNTIME DESTINATION ${lumivane_private_dir})
install(TARGETS lumivane_shell LIBRARY DESTINATION ${lumivane_private_dir})

set(packaging ${PROJECT_SOURCE_DIR}/packaging/linux)
install(FILES ${packaging}/${lumivane_app_id}.desktop DESTINATION share/applications)
install(FILES ${packaging}/${lumivane_app_id}.metainfo.xml DESTINATION share/metainfo)
# The one icon source, the same drawing the page and the Windows build use.
install(FILES ${PROJECT_SOURCE_DIR}/ui/public/icon.svg DESTINATION share/icons/hicolor/scalable/apps
  RENAME ${lumivane_app_id}.svg)

# The manual page, from its scdoc source.
find_program(LUMIVANE_SCDOC scdoc REQUIRED)
set(man_page ${CMAKE_BINARY_DIR}/lumivane.1)
add_custom_command(OUTPUT ${man_page}
  COMMAND ${LUMIVANE_SCDOC} < ${packaging}/lumivane.1.scd > ${man_page}
  DEPENDS ${packaging}/lumivane.1.scd
  VERBATIM)
add_custom_target(lumivane_man_page ALL DEPENDS ${man_page})
install(FILES ${man_page} DESTINATION share/man/man1)
