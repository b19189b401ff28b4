# lorvex_net_test(NAME name COMMAND program [arg...]
#                 [FLEET file] [PC address/prefix...] [DEFAULT_ROUTE pcN|none] [DEVICE_RANGE cidr...]
#                 [CAMSIM_ARGS arg...] [TIMEOUT seconds] [LABELS label...] [ENVIRONMENT var=value...])
#
# Adds the CTest test "net.<name>" (label "net"): tests/net/testlan builds a fresh private
# LAN, starts camsim with FLEET (a path relative to the calling folder) and CAMSIM_ARGS, and
# runs the command on the PC under test, whose interfaces are the PC entries (default
# 192.168.77.5/24; default route on pc0 unless DEFAULT_ROUTE names another or none). The
# command finds camsim through TESTLAN_* and CAMSIM_* variables (tools/camsim/README.md). Generator expressions such as $<TARGET_FILE:x> work in COMMAND.
set(LORVEX_TESTLAN ${CMAKE_CURRENT_LIST_DIR}/testlan)

function(lorvex_net_test)
  cmake_parse_arguments(ARG "" "NAME;FLEET;TIMEOUT;DEFAULT_ROUTE" "COMMAND;PC;DEVICE_RANGE;CAMSIM_ARGS;LABELS;ENVIRONMENT" ${ARGN})
  if(NOT ARG_NAME OR NOT ARG_COMMAND)
    message(FATAL_ERROR "lorvex_net_test needs NAME and COMMAND")
  endif()
  set(lan ${LORVEX_TESTLAN} --camsim $<TARGET_FILE:camsim>)
  if(ARG_FLEET)
    get_filename_component(fleet ${ARG_FLEET} ABSOLUTE BASE_DIR ${CMAKE_CURRENT_SOURCE_DIR})
    list(APPEND lan --fleet ${fleet})
  endif()
  foreach(pc IN LISTS ARG_PC)
    list(APPEND lan --pc ${pc})
  endforeach()
  if(ARG_DEFAULT_ROUTE)
    list(APPEND lan --default-route ${ARG_DEFAULT_ROUTE})
  endif()
  foreach(range IN LISTS ARG_DEVICE_RANGE)
    list(APPEND lan --device-range ${range})
  endforeach()
  foreach(arg IN LISTS ARG_CAMSIM_ARGS)
    list(APPEND lan --camsim-arg=${arg})
  endforeach()
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT 120)
  endif()
  add_test(NAME net.${ARG_NAME} COMMAND ${lan} -- ${ARG_COMMAND})
  set_tests_properties(net.${ARG_NAME} PROPERTIES
    LABELS "net;${ARG_LABELS}" TIMEOUT ${ARG_TIMEOUT} ENVIRONMENT "${ARG_ENVIRONMENT}")
endfunction()
