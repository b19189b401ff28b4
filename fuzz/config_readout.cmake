lorvex_fuzzer(fuzz_config_readout
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/config_readout.cpp
  DEPS lorvex_ui lorvex_command
  CORPUS ${CMAKE_CURRENT_LIST_DIR}/corpus/config_readout)
