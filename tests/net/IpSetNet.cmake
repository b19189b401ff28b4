# The IP-setting datagram on a PC with two interfaces whose devices sit on the second: with
# no default route at all, and with the default route on the other network.
add_executable(ipset_net_tests ${CMAKE_CURRENT_LIST_DIR}/IpSetNetTest.cpp)
target_link_libraries(ipset_net_tests PRIVATE lorvex_warnings lorvex_netsupport lorvex_testsupport
                      lorvex_command lorvex_i18n GTest::gtest GTest::gtest_main)
foreach(route IN ITEMS none pc0)
  lorvex_net_test(NAME ipset_default_route_${route}
    FLEET ipset_fleet.json
    PC 192.168.77.5/24 10.77.0.7/24
    DEFAULT_ROUTE ${route}
    COMMAND $<TARGET_FILE:ipset_net_tests>
    TIMEOUT 60)
endforeach()
