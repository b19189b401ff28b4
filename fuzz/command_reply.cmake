lorvex_fuzzer(fuzz_command_reply
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/command_reply.cpp
  DEPS lorvex_command
  CORPUS ${CMAKE_CURRENT_LIST_DIR}/corpus/command_reply)
