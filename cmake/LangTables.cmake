# The string tables: the program's own (English, compiled into the library)
# and one language library per language, "Lang<code>x32.dll" in build/Lang/x32
# (shared objects holding their table and one accessor; the name is the one
# the program looks for). LangGen turns a UTF-8 source of data/lang into the C
# source of a table and stops the build for a text its code page cannot hold.

set(QUENLOWE_LANG_SOURCES "${PROJECT_SOURCE_DIR}/data/lang")
set(QUENLOWE_LANG_CODES DE EN ES FR IT JP KO NL PL PT RU)

add_executable(LangGen
  "${QUENLOWE_LANG_SOURCES}/LangGen.cpp"
  "${PROJECT_SOURCE_DIR}/src/platform/CodePage.cpp"
  "${PROJECT_SOURCE_DIR}/src/platform/AnsiCodePage.cpp")
target_include_directories(LangGen PRIVATE "${PROJECT_SOURCE_DIR}/src")
target_compile_options(LangGen PRIVATE ${QUENLOWE_WARNINGS})
target_link_libraries(LangGen PRIVATE Qt6::Core)

# quenlowe_lang_table(<out.c> <source.txt> <name> <symbol> [options of LangGen])
function(quenlowe_lang_table out source name symbol)
  set(depends "${source}")
  foreach(arg ${ARGN})
    if(arg MATCHES "\\.txt$")
      list(APPEND depends "${arg}")
    endif()
  endforeach()
  add_custom_command(OUTPUT "${out}"
    COMMAND LangGen "${source}" "${name}" "${out}" "${symbol}" ${ARGN}
    DEPENDS LangGen ${depends}
    COMMENT "String table ${name}"
    VERBATIM)
endfunction()

# quenlowe_lang_library(<target> <source.txt> <folder> [options of LangGen]):
# <folder>/<target>.dll
function(quenlowe_lang_library target source folder)
  set(c "${CMAKE_CURRENT_BINARY_DIR}/langsrc/${target}.c")
  quenlowe_lang_table("${c}" "${source}" "${target}" QuenloweLangTable ${ARGN})
  add_library(${target} MODULE "${c}")
  set_target_properties(${target} PROPERTIES
    PREFIX "" SUFFIX ".dll" OUTPUT_NAME "${target}"
    C_VISIBILITY_PRESET hidden
    LIBRARY_OUTPUT_DIRECTORY "${folder}")
endfunction()

# The own table.
set(QUENLOWE_OWN_TABLE "${CMAKE_CURRENT_BINARY_DIR}/langsrc/OwnLangTable.c")
quenlowe_lang_table("${QUENLOWE_OWN_TABLE}" "${QUENLOWE_LANG_SOURCES}/EN.txt" Own QuenloweOwnLangTable)
# The command belongs to this folder: a target here runs it before the library
# (another folder's target) compiles the file.
add_custom_target(OwnLangTable DEPENDS "${QUENLOWE_OWN_TABLE}")
target_sources(quenlowe_engine PRIVATE "${QUENLOWE_OWN_TABLE}")
add_dependencies(quenlowe_engine OwnLangTable)

set(QUENLOWE_LANG_FOLDER "${CMAKE_BINARY_DIR}/Lang/x32")
set(QUENLOWE_LANG_TARGETS)
foreach(code ${QUENLOWE_LANG_CODES})
  set(fill)
  if(NOT code STREQUAL "EN")
    set(fill --fill "${QUENLOWE_LANG_SOURCES}/EN.txt")
  endif()
  quenlowe_lang_library(Lang${code}x32 "${QUENLOWE_LANG_SOURCES}/${code}.txt" "${QUENLOWE_LANG_FOLDER}" ${fill})
  list(APPEND QUENLOWE_LANG_TARGETS Lang${code}x32)
endforeach()
add_custom_target(LangLibraries ALL DEPENDS ${QUENLOWE_LANG_TARGETS})

# Damaged and foreign libraries for the tests of the language manager.
if(TARGET test_app)
  set(fixtures "${PROJECT_SOURCE_DIR}/tests/app/lang")
  set(folder "${CMAKE_BINARY_DIR}/tests/LangFixtures")
  set(names OtherTag NoMarker NoName NoCodePage NoPrimary WordCodePage)
  foreach(name ${names})
    quenlowe_lang_library(Lang${name}x32 "${fixtures}/${name}.txt" "${folder}")
    add_dependencies(test_app Lang${name}x32)
  endforeach()
  quenlowe_lang_library(LangBrokenIndexx32 "${fixtures}/Good.txt" "${folder}" --break-index)
  add_dependencies(test_app LangBrokenIndexx32 LangLibraries)
  target_compile_definitions(test_app PRIVATE
    QUENLOWE_LANG_FIXTURES="${folder}" QUENLOWE_LANG_LIBRARIES="${QUENLOWE_LANG_FOLDER}")
endif()
# The start-up tests install the built libraries into their language folder.
if(TARGET test_startup)
  add_dependencies(test_startup LangLibraries)
  target_compile_definitions(test_startup PRIVATE QUENLOWE_LANG_LIBRARIES="${QUENLOWE_LANG_FOLDER}")
endif()
# The window tests switch between the built libraries and English ones of
# their own: larger result-page captions, tab margins (and damaged ones),
# two date formats, and a language whose every text differs from English.
if(TARGET test_ui)
  set(folder "${CMAKE_BINARY_DIR}/tests/LangFixturesUi")
  set(fixtures)
  foreach(name LargerCaptions Trims HugeTrims ShortDates FourTutorials TutorialGap)
    quenlowe_lang_library(Lang${name}x32 "${PROJECT_SOURCE_DIR}/tests/ui/lang/${name}.txt" "${folder}"
      --fill "${QUENLOWE_LANG_SOURCES}/EN.txt" --quiet)
    list(APPEND fixtures Lang${name}x32)
  endforeach()
  quenlowe_lang_library(LangPseudox32 "${PROJECT_SOURCE_DIR}/tests/ui/lang/Pseudo.txt" "${folder}"
    --fill "${QUENLOWE_LANG_SOURCES}/EN.txt" --pseudo)
  add_dependencies(test_ui ${fixtures} LangPseudox32 LangLibraries)
  target_compile_definitions(test_ui PRIVATE
    QUENLOWE_UI_LANG_FIXTURES="${folder}" QUENLOWE_LANG_LIBRARIES="${QUENLOWE_LANG_FOLDER}")
endif()
