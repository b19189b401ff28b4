# A host program compiled apart from the tree, against the installed headers and library
# only, drives surveillance points against camsim on the test LAN.
if(TARGET sembrix)
  string(REPLACE ";" " " sembrix_host_flags "${CMAKE_CXX_FLAGS};${CMAKE_EXE_LINKER_FLAGS}")
  lorvex_net_test(NAME sembrix_host
    FLEET sembrix_host_fleet.json
    COMMAND ${PROJECT_SOURCE_DIR}/tests/sembrix/host/build_host.sh ${CMAKE_BINARY_DIR}
      ${CMAKE_CXX_COMPILER} "${sembrix_host_flags}"
      ${PROJECT_SOURCE_DIR}/tests/sembrix/host/SembrixHost.cpp -- 192.168.77.210 viewer s3cret
      192.168.77.220 guard nvrpw
    TIMEOUT 90)
endif()
