# The transforms and the audio fingerprint are checked to allocate nothing on
# their hot paths: this folder's tests count operator new calls.
target_sources(test_fingerprint PRIVATE "${CMAKE_CURRENT_LIST_DIR}/../common/AllocationCount.cpp")
