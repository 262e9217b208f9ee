# The desktop program `tilvex` (Qt 6 Widgets). Included by app/CMakeLists.txt
# when TILVEX_BUILD_GUI is on.
find_package(Qt6 REQUIRED COMPONENTS Widgets)

set(CMAKE_AUTOMOC ON)

# Everything of the windows but the entry point, shared with the tests.
add_library(tilvex_gui STATIC
  command_line.cc command_line.h
  cut_thread.cc cut_thread.h
  dialogs.cc dialogs.h
  end_signals.cc end_signals.h
  error_box.cc error_box.h
  fonts.cc fonts.h
  help_page.cc help_page.h
  icons.cc icons.h
  picture_view.cc picture_view.h
  placement.cc placement.h
  preview_grid.cc preview_grid.h
  raster_image.cc raster_image.h
  settings_store.cc settings_store.h
  about_window.cc about_window.h
  main_window.cc main_window.h main_window_texts.h
  main_window_controls.cc
  main_window_cut.cc
  main_window_picture.cc
  main_window_settings.cc
  preview_window.cc preview_window.h
  translation.cc translation.h
  web_help.cc web_help.h
  widgets.cc widgets.h
)
target_link_libraries(tilvex_gui PUBLIC tilvex_core Qt6::Widgets)

qt_add_executable(tilvex main.cc)
target_link_libraries(tilvex PRIVATE tilvex_gui)

# Grabs the windows into PNG files for the documentation (not installed).
qt_add_executable(tilvex-screenshots screenshot_main.cc)
target_link_libraries(tilvex-screenshots PRIVATE tilvex_gui)

install(TARGETS tilvex RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

# The help page lies beside the program in the build tree as it does once
# installed (bin/../share/tilvex/), so the program built here opens it.
configure_file(${PROJECT_SOURCE_DIR}/docs/help/help.html
               ${PROJECT_BINARY_DIR}/share/tilvex/help.html COPYONLY)
