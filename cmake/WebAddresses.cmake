# The program's web addresses are build settings, empty by default: the
# program has no public address (its links are then bare paths and its web
# requests are skipped). The program file keeps them scrambled.
set(QUENLOWE_WEB_SITE "" CACHE STRING "Address of the program's web site")
set(QUENLOWE_WEB_SERVICE_1 "" CACHE STRING "First address of the program's web service")
set(QUENLOWE_WEB_SERVICE_2 "" CACHE STRING "Second address of the program's web service")
set(QUENLOWE_WEB_RELEASE_NOTE "" CACHE STRING "Address of the program's release notes")
foreach(group quenlowe_base quenlowe_media quenlowe_engine quenlowe_gui)
  target_compile_definitions(${group} PRIVATE
    QUENLOWE_WEB_SITE="${QUENLOWE_WEB_SITE}"
    QUENLOWE_WEB_SERVICE_1="${QUENLOWE_WEB_SERVICE_1}"
    QUENLOWE_WEB_SERVICE_2="${QUENLOWE_WEB_SERVICE_2}"
    QUENLOWE_WEB_RELEASE_NOTE="${QUENLOWE_WEB_RELEASE_NOTE}")
endforeach()
