# Run at every build (cmake -P): writes the program's version and the checkout's git
# description to OUTPUT, touching it only when they changed, so that only what includes it
# is rebuilt. Inputs: SOURCE_DIR, OUTPUT, VERSION.
set(describe "")
find_package(Git QUIET)
if(GIT_FOUND)
  execute_process(COMMAND ${GIT_EXECUTABLE} describe --tags --always --dirty
                  WORKING_DIRECTORY ${SOURCE_DIR}
                  OUTPUT_VARIABLE describe OUTPUT_STRIP_TRAILING_WHITESPACE
                  ERROR_QUIET RESULT_VARIABLE result)
  if(NOT result EQUAL 0)
    set(describe "")
  endif()
endif()
if(describe STREQUAL "")
  set(describe "unknown")
endif()
# Only characters a C string takes as they are.
string(REGEX REPLACE "[^A-Za-z0-9._+-]" "_" describe "${describe}")
set(content "// Written at build time by cmake/BuildVersion.cmake.\n#define LORVEX_VERSION \"${VERSION}\"\n#define LORVEX_GIT_DESCRIBE \"${describe}\"\n")
if(EXISTS ${OUTPUT})
  file(READ ${OUTPUT} old)
else()
  set(old "")
endif()
if(NOT old STREQUAL content)
  file(WRITE ${OUTPUT} "${content}")
endif()
