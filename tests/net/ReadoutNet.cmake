# The configuration read-out of a mixed fleet over the wire: camsim's answers to every group
# the read-out asks for and the list texts they give.
add_executable(readout_net_tests ${CMAKE_CURRENT_LIST_DIR}/ReadoutNetTest.cpp)
target_link_libraries(readout_net_tests PRIVATE lorvex_warnings lorvex_netsupport lorvex_testsupport
                      lorvex_ui lorvex_command GTest::gtest GTest::gtest_main)
lorvex_net_test(NAME readout
  FLEET readout_fleet.json
  COMMAND $<TARGET_FILE:readout_net_tests>
  TIMEOUT 60)

# lorvex-cli inventory over the same fleet, checked by a script.
lorvex_net_test(NAME inventory
  FLEET readout_fleet.json
  COMMAND ${CMAKE_CURRENT_LIST_DIR}/inventory_test.sh $<TARGET_FILE:lorvex_cli>
  TIMEOUT 90)
