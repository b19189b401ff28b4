lorvex_fuzzer(fuzz_ini
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/ini.cpp
  DEPS lorvex_platform
  CORPUS ${CMAKE_CURRENT_LIST_DIR}/corpus/ini)
