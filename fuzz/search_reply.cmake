lorvex_fuzzer(fuzz_search_reply
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/search_reply.cpp
  DEPS lorvex_discovery
  CORPUS ${CMAKE_CURRENT_LIST_DIR}/corpus/search_reply)
