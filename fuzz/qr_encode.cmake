lorvex_fuzzer(fuzz_qr_encode
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/qr_encode.cpp
  DEPS lorvex_qr
  CORPUS ${CMAKE_CURRENT_LIST_DIR}/corpus/qr_encode)
