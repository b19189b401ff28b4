lorvex_fuzzer(fuzz_stream_frame
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/stream_frame.cpp
  DEPS qx_nalunits
  CORPUS ${CMAKE_CURRENT_LIST_DIR}/corpus/stream_frame)
