# The client's discovery and command channel against camsim on the test LAN.
add_library(lorvex_netsupport STATIC ${CMAKE_CURRENT_LIST_DIR}/support/Camsim.cpp)
target_include_directories(lorvex_netsupport PUBLIC ${PROJECT_SOURCE_DIR})
target_link_libraries(lorvex_netsupport PUBLIC lorvex_platform nlohmann_json::nlohmann_json PRIVATE lorvex_warnings)

add_executable(discovery_net_tests ${CMAKE_CURRENT_LIST_DIR}/DiscoveryNetTest.cpp)
target_link_libraries(discovery_net_tests PRIVATE lorvex_warnings lorvex_netsupport lorvex_testsupport
                      lorvex_discovery lorvex_command lorvex_i18n GTest::gtest GTest::gtest_main)
lorvex_net_test(NAME discovery
  FLEET discovery_fleet.json
  PC 192.168.77.5/24 10.77.0.7/24
  COMMAND $<TARGET_FILE:discovery_net_tests>
  TIMEOUT 120)

# lorvex-cli itself: discover and query on a small fleet, checked by a script.
lorvex_net_test(NAME cli
  FLEET discovery_fleet.json
  PC 192.168.77.5/24 10.77.0.7/24
  COMMAND ${CMAKE_CURRENT_LIST_DIR}/cli_test.sh $<TARGET_FILE:lorvex_cli>
  TIMEOUT 60)
