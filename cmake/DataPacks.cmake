# The data packs beside the program file: "Lang_x32.lib" (the language
# libraries), "Misc1.lib" (the window icon and the end-of-search sound of
# data/misc1) and "Themes.lib" (the theme folders as the themes step lays them
# out in the build tree). PackGen packs each with the archive tool and
# scrambles it with the key the program unscrambles it with; a pack is made
# again when one of its sources changes.

add_executable(PackGen "${PROJECT_SOURCE_DIR}/data/packs/PackGen.cpp")
target_compile_options(PackGen PRIVATE ${QUENLOWE_WARNINGS})
target_link_libraries(PackGen PRIVATE quenlowe_base)

set(QUENLOWE_PACKS_DIR "${QUENLOWE_PROGRAM_DIR}")
set(QUENLOWE_MISC1_SOURCES "${PROJECT_SOURCE_DIR}/data/misc1")

set(lang_files)
foreach(target ${QUENLOWE_LANG_TARGETS})
  list(APPEND lang_files "$<TARGET_FILE:${target}>")
endforeach()
add_custom_command(OUTPUT "${QUENLOWE_PACKS_DIR}/Lang_x32.lib"
  COMMAND PackGen "${QUENLOWE_PACKS_DIR}/Lang_x32.lib" ${lang_files}
  DEPENDS PackGen ${QUENLOWE_LANG_TARGETS}
  COMMENT "Data pack Lang_x32.lib"
  VERBATIM)

add_custom_command(OUTPUT "${QUENLOWE_PACKS_DIR}/Misc1.lib"
  COMMAND PackGen "${QUENLOWE_PACKS_DIR}/Misc1.lib"
          "${QUENLOWE_MISC1_SOURCES}/Binx32" "${QUENLOWE_MISC1_SOURCES}/ScanEnd.mp3"
  DEPENDS PackGen "${QUENLOWE_MISC1_SOURCES}/Binx32/IconForm.ico" "${QUENLOWE_MISC1_SOURCES}/ScanEnd.mp3"
  COMMENT "Data pack Misc1.lib"
  VERBATIM)

add_custom_command(OUTPUT "${QUENLOWE_PACKS_DIR}/Themes.lib"
  COMMAND PackGen "${QUENLOWE_PACKS_DIR}/Themes.lib" "${QUENLOWE_THEMES_BUILD_DIR}/*"
  DEPENDS PackGen "${CMAKE_BINARY_DIR}/data/themes/vrx-blue.stamp"
  COMMENT "Data pack Themes.lib"
  VERBATIM)

add_custom_target(quenlowe_packs ALL DEPENDS
  "${QUENLOWE_PACKS_DIR}/Lang_x32.lib" "${QUENLOWE_PACKS_DIR}/Misc1.lib" "${QUENLOWE_PACKS_DIR}/Themes.lib")
add_dependencies(quenlowe_packs quenlowe_themes LangLibraries)

# The program finds the packs in its own folder; the entry driver, the
# start-up tests and the benchmarks use that folder as their install folder.
foreach(target quenlowe EntryDriver FirstSearchDriver test_startup test_ui quenlowe_bench)
  if(TARGET ${target})
    add_dependencies(${target} quenlowe_packs)
  endif()
endforeach()
foreach(target EntryDriver FirstSearchDriver test_startup quenlowe_bench)
  if(TARGET ${target})
    target_compile_definitions(${target} PRIVATE QUENLOWE_PACKS_DIR="${QUENLOWE_PACKS_DIR}")
  endif()
endforeach()

# A start-up test stops the program file while it unpacks.
if(TARGET test_startup AND TARGET quenlowe)
  add_dependencies(test_startup quenlowe)
  target_compile_definitions(test_startup PRIVATE QUENLOWE_PROGRAM="$<TARGET_FILE:quenlowe>")
endif()
