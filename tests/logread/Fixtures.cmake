# The tests run the log reading tool.
target_compile_definitions(test_logread PRIVATE QUENLOWE_READ_LOG="$<TARGET_FILE:quenlowe-read-log>")
add_dependencies(test_logread quenlowe-read-log)
