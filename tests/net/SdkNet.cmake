# The network library against camsim's RTSP control service on the test LAN: devices on
# two subnets share the RTSP port and are told apart by their addresses.
add_executable(sdk_lan_tests ${CMAKE_CURRENT_LIST_DIR}/SdkNetTest.cpp)
target_link_libraries(sdk_lan_tests PRIVATE lorvex_warnings lorvex_netsupport qx_net
                      GTest::gtest GTest::gtest_main)
lorvex_net_test(NAME sdk
  FLEET sdk_fleet.json
  PC 192.168.77.5/24 10.77.0.7/24
  COMMAND $<TARGET_FILE:sdk_lan_tests>
  TIMEOUT 60)
