# The desktop program `tilvex` (Qt 6 Widgets). Included by app/CMakeLists.txt
# when TILVEX_BUILD_GUI is on; paths are relative to app/.
find_package(Qt6 REQUIRED COMPONENTS Widgets)

set(CMAKE_AUTOMOC ON)

# Everything of the windows but the entry point, shared with the tests.
add_library(tilvex_gui STATIC
  window/command_line.cc window/command_line.h
  window/cut_thread.cc window/cut_thread.h
  window/dialogs.cc window/dialogs.h
  window/end_signals.cc window/end_signals.h
  window/error_box.cc window/error_box.h
  window/fault_texts.cc window/fault_texts.h
  window/fonts.cc window/fonts.h
  window/help_page.cc window/help_page.h
  window/no_display.cc window/no_display.h
  window/icons.cc window/icons.h
  window/picture_view.cc window/picture_view.h
  window/placement.cc window/placement.h
  window/preview_grid.cc window/preview_grid.h
  window/raster_image.cc window/raster_image.h
  window/remembered.cc window/remembered.h
  window/settings_store.cc window/settings_store.h
  window/about_window.cc window/about_window.h
  window/main_window.cc window/main_window.h window/main_window_texts.h
  window/main_window_controls.cc
  window/main_window_cut.cc
  window/main_window_picture.cc
  window/main_window_settings.cc
  window/preview_window.cc window/preview_window.h
  window/translation.cc window/translation.h
  window/web_help.cc window/web_help.h
  window/widgets.cc window/widgets.h
)
target_link_libraries(tilvex_gui PUBLIC tilvex_core Qt6::Widgets)

qt_add_executable(tilvex window/main.cc)
target_link_libraries(tilvex PRIVATE tilvex_gui)

# Grabs the windows into PNG files for the documentation (not installed).
qt_add_executable(tilvex-screenshots window/screenshot_main.cc)
target_link_libraries(tilvex-screenshots PRIVATE tilvex_gui)

install(TARGETS tilvex RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

# The help page lies beside the program in the build tree as it does once
# installed (bin/../share/tilvex/), so the program built here opens it.
configure_file(${PROJECT_SOURCE_DIR}/docs/help/help.html
               ${PROJECT_BINARY_DIR}/share/tilvex/help.html COPYONLY)
