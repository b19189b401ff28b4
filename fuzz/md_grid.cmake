lorvex_fuzzer(fuzz_md_grid
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/md_grid.cpp
  DEPS qx_md_grid
  CORPUS ${CMAKE_CURRENT_LIST_DIR}/corpus/md_grid)
