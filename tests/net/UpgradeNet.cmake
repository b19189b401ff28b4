# lorvex-cli upgrade over a mixed fleet with cut transfers.
if(TARGET lorvex_cli)
  lorvex_net_test(NAME cli_upgrade
    FLEET upgrade_fleet.json
    COMMAND ${CMAKE_CURRENT_LIST_DIR}/upgrade_test.sh $<TARGET_FILE:lorvex_cli>
    TIMEOUT 150)
endif()
