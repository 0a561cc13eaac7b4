# The tests of the program's entry start it in child processes: the program
# file itself (also as installed), and a driver that calls the same entry
# function with a fault injected at one step.
if(TARGET test_ui)
  add_executable(EntryDriver "${PROJECT_SOURCE_DIR}/tests/ui/driver/EntryDriver.cpp")
  target_compile_options(EntryDriver PRIVATE ${QUENLOWE_WARNINGS})
  target_link_libraries(EntryDriver PRIVATE quenlowe_lib)
  add_dependencies(test_ui EntryDriver quenlowe)
  # A user's first search played on the real program, the pool workers held
  # at their pause point by the script.
  add_executable(FirstSearchDriver "${PROJECT_SOURCE_DIR}/tests/ui/driver/FirstSearchDriver.cpp")
  target_compile_options(FirstSearchDriver PRIVATE ${QUENLOWE_WARNINGS})
  target_link_libraries(FirstSearchDriver PRIVATE quenlowe_testwindow)
  add_dependencies(test_ui FirstSearchDriver)
  target_compile_definitions(test_ui PRIVATE QUENLOWE_FIRST_SEARCH_DRIVER="$<TARGET_FILE:FirstSearchDriver>"
    QUENLOWE_MAKE_CORPUS="${PROJECT_SOURCE_DIR}/bench/make-corpus.py")
  target_compile_definitions(test_ui PRIVATE
    QUENLOWE_ENTRY_DRIVER="$<TARGET_FILE:EntryDriver>" QUENLOWE_PROGRAM="$<TARGET_FILE:quenlowe>")
  # A store edited behind the program's back is read by the program and by
  # the headless driver alike.
  add_dependencies(test_ui quenlowe-find-identical)
  target_compile_definitions(test_ui PRIVATE FIND_IDENTICAL_PATH="$<TARGET_FILE:quenlowe-find-identical>")
  # The install test runs the install step of this build tree (the program,
  # its packs and the icons drawn with the themes); the README test reads the
  # README and runs the log reader it names.
  add_dependencies(test_ui quenlowe-read-log)
  target_compile_definitions(test_ui PRIVATE
    QUENLOWE_SOURCE_DIR="${PROJECT_SOURCE_DIR}" QUENLOWE_BUILD_DIR="${CMAKE_BINARY_DIR}"
    QUENLOWE_CMAKE="${CMAKE_COMMAND}" QUENLOWE_READ_LOG="$<TARGET_FILE:quenlowe-read-log>")
endif()
