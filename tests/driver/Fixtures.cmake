# The tests run the headless search program.
target_compile_definitions(test_driver PRIVATE FIND_IDENTICAL_PATH="$<TARGET_FILE:quenlowe-find-identical>")
add_dependencies(test_driver quenlowe-find-identical)
