# The test LAN itself: camsim on two subnets answers a tiny client's probes, commands and
# address changes from the right interface.
add_executable(lan_smoke_tests ${CMAKE_CURRENT_LIST_DIR}/LanSmokeTest.cpp)
target_link_libraries(lan_smoke_tests PRIVATE lorvex_warnings lorvex_platform nlohmann_json::nlohmann_json
                      GTest::gtest GTest::gtest_main)
lorvex_net_test(NAME lan_smoke
  FLEET lan_smoke_fleet.json
  PC 192.168.77.5/24 10.77.0.7/24
  COMMAND $<TARGET_FILE:lan_smoke_tests>
  TIMEOUT 60)
