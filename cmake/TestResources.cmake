# The resources CTest shares out among the tests, written as the JSON file
# CTest reads them from.
# The whole-system and window tests each take one "whole_system" slot: a
# console with its engine host, surface simulator and display keeps about
# two thirds of a core busy, much of a test goes to waiting on its
# programs, and each answers slower the more run beside it. A machine runs
# one such test for every two cores and one more: two on two cores, five
# on eight.
#
# Every other test but those that mostly wait (tarsine_test's WAITS) takes
# one "cores" slot, one a core: the test command lets CTest start a few
# more tests than there are cores, and those few go to the waiting ones.
# Taking a core slot each, they held a core apiece while their processes
# slept on the links' real timers (six such programs took a sixth of each
# sanitizer stage's time on two cores, with a twentieth of a core busy).
#
# Written at configure time for the machine's cores, and again by the test
# command before each run for the cores it may use (a run held to fewer
# cores than the machine has writes fewer slots):
#   cmake -DCORES=N -DOUT=path -P cmake/TestResources.cmake
function(tarsine_write_test_resources CORES OUT)
  math(EXPR _slots "(${CORES} + 2) / 2")
  file(WRITE ${OUT} "{\n  \"version\": {\"major\": 1, \"minor\": 0},\n  \"local\": [\n    {\"whole_system\": [{\"id\": \"0\", \"slots\": ${_slots}}],\n     \"cores\": [{\"id\": \"0\", \"slots\": ${CORES}}]}\n  ]\n}\n")
endfunction()

if(CMAKE_SCRIPT_MODE_FILE AND DEFINED CORES AND DEFINED OUT)
  tarsine_write_test_resources(${CORES} ${OUT})
endif()
