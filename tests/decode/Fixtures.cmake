# Stand-ins for the five FFmpeg libraries, for the tests of the loader:
# build/tests/FakeAV/<name>.so, which the tests copy under the sonames the
# program looks for. A full set, an avformat lacking one name, an avcodec of
# another major version.
set(folder "${CMAKE_BINARY_DIR}/tests/FakeAV")
set(source "${CMAKE_CURRENT_LIST_DIR}/fakeav/FakeAV.c")
set(fakes)
# name, library number, extra definition
foreach(entry avutil:1 swresample:2 swscale:3 avcodec:4 avformat:5 avformat_lacking:5:FAKE_OMIT
              avcodec_major:4:FAKE_MAJOR_SHIFT=1)
  string(REPLACE ":" ";" parts "${entry}")
  list(GET parts 0 name)
  list(GET parts 1 number)
  add_library(FakeAV_${name} MODULE "${source}")
  target_compile_definitions(FakeAV_${name} PRIVATE FAKE_LIBRARY=${number})
  list(LENGTH parts count)
  if(count GREATER 2)
    list(GET parts 2 extra)
    target_compile_definitions(FakeAV_${name} PRIVATE ${extra})
  endif()
  set_target_properties(FakeAV_${name} PROPERTIES
    PREFIX "" OUTPUT_NAME "${name}" SUFFIX ".so"
    C_VISIBILITY_PRESET hidden
    LIBRARY_OUTPUT_DIRECTORY "${folder}")
  list(APPEND fakes FakeAV_${name})
endforeach()
add_dependencies(test_decode ${fakes})
target_compile_definitions(test_decode PRIVATE QUENLOWE_FAKE_AV="${folder}")
