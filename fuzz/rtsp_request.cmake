lorvex_fuzzer(fuzz_rtsp_request
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/rtsp_request.cpp
  DEPS camsim_core
  CORPUS ${CMAKE_CURRENT_LIST_DIR}/corpus/rtsp_request)
