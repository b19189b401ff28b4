lorvex_fuzzer(fuzz_rtsp_parameters
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/rtsp_parameters.cpp
  DEPS qx_net_text
  CORPUS ${CMAKE_CURRENT_LIST_DIR}/corpus/rtsp_parameters)
