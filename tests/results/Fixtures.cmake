# The DTD of the XML export and the golden exports of the export tests.
target_compile_definitions(test_results PRIVATE RESULTS_TEST_DATA="${CMAKE_CURRENT_LIST_DIR}/data")
