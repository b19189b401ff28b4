lorvex_fuzzer(fuzz_resume_answer
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/resume_answer.cpp
  DEPS lorvex_upgrade
  CORPUS ${CMAKE_CURRENT_LIST_DIR}/corpus/resume_answer)
