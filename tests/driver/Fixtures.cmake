# The tests run the headless search program.
target_compile_definitions(test_driver PRIVATE FIND_IDENTICAL_PATH="$<TARGET_FILE:quenlowe-find-identical>")
add_dependencies(test_driver quenlowe-find-identical)
# The similar-videos tests keep their generated clips here between runs.
target_compile_definitions(test_driver PRIVATE VIDEO_SET_DIR="${CMAKE_BINARY_DIR}/test-media/videos")
# The driver's search flags, read through its own parser.
target_link_libraries(test_driver PRIVATE quenlowe_driver_flags)
