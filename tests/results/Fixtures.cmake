# The DTD of the XML export and the golden exports of the export tests, those
# of the grid and those of the results alone.
foreach(target test_results test_results_model)
  target_compile_definitions(${target} PRIVATE RESULTS_TEST_DATA="${CMAKE_CURRENT_LIST_DIR}/data")
endforeach()
