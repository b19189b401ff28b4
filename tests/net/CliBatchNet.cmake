# lorvex-cli's batch operations: ten devices on the PC's second interface, no default route.
if(TARGET lorvex_cli)
  lorvex_net_test(NAME cli_batch
    FLEET cli_batch_fleet.json
    PC 192.168.77.5/24 10.77.0.7/24
    DEFAULT_ROUTE none
    COMMAND ${CMAKE_CURRENT_LIST_DIR}/cli_batch_test.sh $<TARGET_FILE:lorvex_cli>
    TIMEOUT 90)
endif()
