# GLib's g_filename_to_uri, the reference of the program's file URIs:
# build/tests/glib_file_uri (test-only; the program never links GLib).
pkg_check_modules(GLIB REQUIRED IMPORTED_TARGET glib-2.0)
add_executable(glib_file_uri "${CMAKE_CURRENT_LIST_DIR}/glib/FileUri.c")
target_compile_options(glib_file_uri PRIVATE ${QUENLOWE_WARNINGS})
target_link_libraries(glib_file_uri PRIVATE PkgConfig::GLIB)
add_dependencies(test_platform glib_file_uri)
target_compile_definitions(test_platform PRIVATE GLIB_FILE_URI="$<TARGET_FILE:glib_file_uri>")
