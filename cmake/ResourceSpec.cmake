# The resources CTest shares out among the tests (its resource spec file).
# The whole-system and window tests each take one "whole_system" slot: a
# console with its engine host, surface simulator and display keeps about
# two thirds of a core busy, much of a test goes to waiting on its
# programs, and each answers slower the more run beside it. A machine runs
# one such test for every two cores and one more: two on two cores, five
# on eight.
#
# Written at configure time for the machine's cores, and again by the test
# command before each run for the cores it may use (a run held to fewer
# cores than the machine has writes fewer slots):
#   cmake -DCORES=N -DSPEC=path -P cmake/ResourceSpec.cmake
function(tarsine_write_resource_spec CORES SPEC)
  math(EXPR _slots "(${CORES} + 2) / 2")
  file(WRITE ${SPEC} "{\n  \"version\": {\"major\": 1, \"minor\": 0},\n  \"local\": [\n    {\"whole_system\": [{\"id\": \"0\", \"slots\": ${_slots}}]}\n  ]\n}\n")
endfunction()

if(CMAKE_SCRIPT_MODE_FILE AND DEFINED CORES AND DEFINED SPEC)
  tarsine_write_resource_spec(${CORES} ${SPEC})
endif()
