# Shared build helpers. Every source folder is one static library named after
# the folder (core/lib -> core_lib); its sources are the folder's own .cpp
# files, so adding a unit never means editing a build file.

include(GoogleTest)

# Test files compiled together as one unit (see tarsine_test). A test
# unit is compiled without optimisation, so much of its time goes to
# reading the headers its files share: with sixteen files a unit instead
# of eight, the thirteen test programs of more than eight files took 350
# processor-seconds to compile on one core instead of 385.
if(NOT DEFINED TARSINE_TEST_UNITY_BATCH)
  set(TARSINE_TEST_UNITY_BATCH 16)
endif()
# A library's files compiled together as one unit (see tarsine_library).
# Compiled optimised, a library unit spends most of its time generating
# code (four fifths of the slowest one's), which a larger unit does not
# share: eight files of the I/O screens took 15 processor-seconds as one
# unit and 17 one by one. Libraries keep eight.
if(NOT DEFINED TARSINE_LIBRARY_UNITY_BATCH)
  set(TARSINE_LIBRARY_UNITY_BATCH 8)
endif()

# In the sanitizer builds a test or benchmark program's own files are
# compiled without optimisation: instrumenting test bodies (each check a
# macro of branches) at -O1 costs four times as much as at -O0, while the
# product code under test, in the libraries, keeps its -O1 and so the
# speed of the suite. The sanitizers check unoptimised code just as well.
function(tarsine_unoptimised_in_sanitizer_builds NAME)
  if((TARSINE_ASAN OR TARSINE_TSAN) AND CMAKE_BUILD_TYPE STREQUAL "DebugOpt")
    target_compile_options(${NAME} PRIVATE -O0)
  endif()
endfunction()

# Processes a test program's tests are spread over in the sanitizer builds.
if(NOT DEFINED TARSINE_TEST_SHARDS)
  set(TARSINE_TEST_SHARDS 4)
endif()

# A library's files are compiled a few at a time as one unit, as the test
# programs' are: each file alone spends most of its compile on the standard
# and our shared headers. These files keep their own units: they define
# file-local helpers under names that another file of their library also
# uses (or include system headers that clash when shared). Taking a helper
# to one shared header takes its file off this list.
set(TARSINE_OWN_UNIT_FILES
  console/ChannelOrder.cpp
  console/Restructure.cpp
  console/Structure.cpp
  console/ConsoleStart.cpp
  console/FaderOptions.cpp
  console/MasterForm.cpp
  console/MenuCommands.cpp
  console/SessionCommands.cpp
  console/SystemStatusForm.cpp
  console/sessions/LibraryFiles.cpp
  console/sessions/MixFiles.cpp
  console/sessions/SessionFile.cpp
  core/model/Channel.cpp
  core/model/ChannelNames.cpp
  core/model/ConsoleRoutines.cpp
  core/model/ConsoleRouting.cpp
  core/model/ConsoleSoloRouting.cpp
  core/model/ConsoleTypes.cpp
  core/model/ControllerTexts.cpp
  core/model/EngineAddressing.cpp
  core/model/RTControl.cpp
  core/modules/ChannelDelay.cpp
  core/modules/ControlGroup.cpp
  core/modules/DynamicsModules.cpp
  core/modules/EQModules.cpp
  core/modules/FaderModule.cpp
  core/modules/FennikRackModule.cpp
  core/modules/GraphicEQModule.cpp
  core/modules/InputModules.cpp
  core/modules/InsertModule.cpp
  core/modules/OutputModule.cpp
  core/modules/PannerModule.cpp
  core/modules/SocketModules.cpp
  core/modules/SendModules.cpp
  core/modules/SoloModule.cpp
  links/io/OptocoreMaps.cpp
  links/io/OptocoreRing.cpp
  core/model/RackTable.cpp
  platform/serial/BaudRate.cpp
  platform/serial/Serial.cpp
  platform/ui/DisplaySDL.cpp
  platform/ui/Forms.cpp
  platform/ui/Grids.cpp
  platform/ui/StdCtrls.cpp
  core/modules/FeedMatrix.cpp
  core/modules/MonitorSources.cpp
  screens/strips/InputChannelForm.cpp
  screens/strips/SectionFrames.cpp
  ui/kit/MeterScales.cpp
  ui/kit/Meters32.cpp
  ui/kit/ProgressForms.cpp
  ui/kit/Rotary32.cpp
  ui/kit/Scrollers32.cpp
  ui/kit/WarningForms.cpp
)

# tarsine_library(NAME [DEPS target...] [PUBLIC_DEPS target...] [EXCLUDE file...])
function(tarsine_library NAME)
  cmake_parse_arguments(L "" "" "DEPS;PUBLIC_DEPS;EXCLUDE;EXTRA_SOURCES" ${ARGN})
  file(GLOB _srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  foreach(_ex ${L_EXCLUDE})
    list(REMOVE_ITEM _srcs ${CMAKE_CURRENT_SOURCE_DIR}/${_ex})
  endforeach()
  list(APPEND _srcs ${L_EXTRA_SOURCES})
  add_library(${NAME} STATIC ${_srcs})
  target_include_directories(${NAME} PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(${NAME} PUBLIC ${L_PUBLIC_DEPS} PRIVATE ${L_DEPS})
  set_target_properties(${NAME} PROPERTIES POSITION_INDEPENDENT_CODE ON
    UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE ${TARSINE_LIBRARY_UNITY_BATCH})
  foreach(_own ${TARSINE_OWN_UNIT_FILES})
    if(EXISTS ${PROJECT_SOURCE_DIR}/${_own})
      set_source_files_properties(${PROJECT_SOURCE_DIR}/${_own} TARGET_DIRECTORY ${NAME}
        PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
    endif()
  endforeach()
  # The standard headers most of the product's units include, compiled
  # once per tree and taken by every library (see below).
  if(NOT TARGET tarsine_precompiled)
    tarsine_library_precompiled_header()
  endif()
  target_precompile_headers(${NAME} REUSE_FROM tarsine_precompiled)
  target_compile_options(${NAME} PRIVATE ${TARSINE_WARNINGS} -Winvalid-pch)
endfunction()

# The libraries' precompiled header is built in a target of its own with a
# library's options and nothing more: the compiler refuses a header made
# with a macro that its user does not define, and folders give their
# libraries definitions of their own.
function(tarsine_library_precompiled_header)
  set(_src ${PROJECT_BINARY_DIR}/tarsine_precompiled.cpp)
  if(NOT EXISTS ${_src})
    file(WRITE ${_src} "")
  endif()
  add_library(tarsine_precompiled STATIC ${_src})
  set_target_properties(tarsine_precompiled PROPERTIES POSITION_INDEPENDENT_CODE ON)
  target_compile_options(tarsine_precompiled PRIVATE ${TARSINE_WARNINGS} -Winvalid-pch)
  target_precompile_headers(tarsine_precompiled PRIVATE
    <algorithm> <array> <atomic> <bitset> <chrono> <cmath> <cstdint> <cstdio> <cstring> <functional>
    <map> <memory> <mutex> <string> <thread> <vector>)
endfunction()

# How a test program's own units are compiled, and the precompiled header
# they share. The header is built with exactly these options: the compiler
# takes a header only from a compile like the one that uses it.
function(tarsine_test_unit_options NAME)
  if(NOT NAME STREQUAL "tests_tree_paths")
    target_precompile_headers(${NAME} REUSE_FROM tests_tree_paths)
  endif()
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    target_compile_options(${NAME} PRIVATE -Wno-subobject-linkage)
  endif()
  tarsine_unoptimised_in_sanitizer_builds(${NAME})
  # A test program's own files leave out the undefined-behaviour checks:
  # they cost a third of what its units take to compile under
  # AddressSanitizer, while the product code they drive, in the libraries
  # and programs, keeps them all.
  if(TARSINE_ASAN)
    target_compile_options(${NAME} PRIVATE -fno-sanitize=undefined)
  endif()
  target_include_directories(${NAME} PRIVATE ${PROJECT_SOURCE_DIR} ${PROJECT_SOURCE_DIR}/tests)
  target_link_libraries(${NAME} PRIVATE GTest::gtest)
  # A precompiled header the compiler cannot take is otherwise passed over
  # in silence, and every unit parses the framework again.
  target_compile_options(${NAME} PRIVATE ${TARSINE_WARNINGS} -Winvalid-pch)
endfunction()

# The test framework's headers and the standard headers most test files
# include, compiled once per tree in tests_tree_paths, which every test
# program links: a fifth of a test unit's compile went to parsing them again.
function(tarsine_test_precompiled_header)
  tarsine_test_unit_options(tests_tree_paths)
  target_precompile_headers(tests_tree_paths PRIVATE
    <gtest/gtest.h> <algorithm> <array> <chrono> <cmath> <cstdint> <cstring> <filesystem>
    <fstream> <functional> <map> <memory> <set> <sstream> <string> <thread> <tuple> <vector>)
endfunction()

# tarsine_test(NAME [THREADS] [SOURCES ...] LIBS ...)
# Without SOURCES, every .cpp of the current folder is the test program.
# THREADS marks a program whose tests exercise several threads: it is also
# built and run under ThreadSanitizer by the test command.
# DISPLAY marks a program whose tests put real windows on a display and
# move its pointer: the program starts a display of its own for them
# (tests/support/OwnDisplayEnvironment.cpp), since a window of another
# test lying over its own would take its synthetic clicks.
# PROCESS_PER_TEST keeps each test in a process of its own in the sanitizer
# builds too: tests that start the whole system on a display of their own
# are kept apart, so that nothing one leaves in the test process (its link
# to a display that has gone) reaches the next.
# Both take a slot of the whole-system resource (cmake/TestResources.cmake),
# so that a machine runs only as many side by side as it has cores for,
# and start before the short tests: they are the longest of the suite, and
# the short ones fill the cores around them.
# WAITS marks a program whose tests spend nearly all their time waiting on
# real timers and on peers (a link's time-outs, a simulator's replies): it
# takes no core slot (cmake/TestResources.cmake) and runs beside the tests
# that keep the cores busy. Every other test takes one core slot.
function(tarsine_test NAME)
  cmake_parse_arguments(T "THREADS;NO_MAIN;DISPLAY;PROCESS_PER_TEST;WAITS" "TIMEOUT" "SOURCES;LIBS;LABELS" ${ARGN})
  if(NOT T_SOURCES)
    file(GLOB T_SOURCES CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  endif()
  if(TARSINE_TSAN AND NOT T_THREADS)
    return()
  endif()
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 120)
  endif()
  if(T_DISPLAY)
    list(APPEND T_SOURCES ${PROJECT_SOURCE_DIR}/tests/support/OwnDisplayEnvironment.cpp)
    list(APPEND T_LIBS platform_ui)
  endif()
  add_executable(${NAME} ${T_SOURCES})
  # Most of a test file's compile time goes to what every file of its
  # program shares (the test framework, the standard library, our headers):
  # the files are compiled a few at a time as one unit. File-local names
  # (anonymous namespace) must therefore differ between the files of one
  # program; constants many files share belong in the folder's fixture
  # header. A fixture in the anonymous namespace used as a test's base
  # is fine, which the compiler would otherwise report for included files.
  set_target_properties(${NAME} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE ${TARSINE_TEST_UNITY_BATCH})
  tarsine_test_unit_options(${NAME})
  if(T_NO_MAIN)
    target_link_libraries(${NAME} PRIVATE ${T_LIBS} tests_tree_paths GTest::gtest GTest::gmock Threads::Threads)
  else()
    target_link_libraries(${NAME} PRIVATE ${T_LIBS} tests_tree_paths GTest::gtest GTest::gmock GTest::gtest_main Threads::Threads)
  endif()
  set(_props)
  if(T_LABELS)
    list(APPEND _props LABELS "${T_LABELS}")
  endif()
  if(T_DISPLAY OR T_PROCESS_PER_TEST)
    list(APPEND _props RESOURCE_GROUPS whole_system:1,cores:1 COST 1000)
  elseif(NOT T_WAITS)
    list(APPEND _props RESOURCE_GROUPS cores:1)
  endif()
  if((TARSINE_ASAN OR TARSINE_TSAN) AND NOT T_PROCESS_PER_TEST)
    # The sanitizer builds run a program's tests in a few processes, each
    # its share of the tests: a sanitized process's start and its leak
    # check at exit cost more than most tests do, and one process per test
    # made that cost four fifths of the run. A share holds many tests, so
    # its time-out is the program's, not one test's: about three times the
    # slowest share on a busy machine (the console's threaded shares take
    # 60 to 70 s under ThreadSanitizer), so that a hang costs four minutes
    # rather than a quarter of an hour.
    math(EXPR _last "${TARSINE_TEST_SHARDS} - 1")
    foreach(_shard RANGE ${_last})
      add_test(NAME ${NAME}.${_shard} COMMAND ${NAME})
      set_tests_properties(${NAME}.${_shard} PROPERTIES TIMEOUT 240 ${_props}
        ENVIRONMENT "GTEST_TOTAL_SHARDS=${TARSINE_TEST_SHARDS};GTEST_SHARD_INDEX=${_shard}")
    endforeach()
  else()
    gtest_discover_tests(${NAME} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT ${T_TIMEOUT} ${_props})
  endif()
  set_property(GLOBAL APPEND PROPERTY TARSINE_TEST_TARGETS ${NAME})
endfunction()

# tarsine_bench(NAME SOURCES ... LIBS ...)
function(tarsine_bench NAME)
  cmake_parse_arguments(B "" "" "SOURCES;LIBS" ${ARGN})
  if(TARSINE_TSAN OR NOT TARSINE_BENCH)
    return()
  endif()
  add_executable(${NAME} ${B_SOURCES})
  target_include_directories(${NAME} PRIVATE ${PROJECT_SOURCE_DIR})
  target_link_libraries(${NAME} PRIVATE ${B_LIBS} benchmark::benchmark Threads::Threads)
  target_compile_options(${NAME} PRIVATE ${TARSINE_WARNINGS})
  tarsine_unoptimised_in_sanitizer_builds(${NAME})
endfunction()

# The libraries of the given folders must not link each other in a circle:
# each layer links only the ones below it, and a library that needs one of
# the same layer links it one way. Fails the configure step naming the
# libraries that are in a circle or link one, so a new dependency that
# closes a circle is found where it is written.
function(tarsine_check_library_cycles)
  set(_libs)
  foreach(_dir ${ARGN})
    if(EXISTS ${PROJECT_SOURCE_DIR}/${_dir}/CMakeLists.txt)
      get_property(_t DIRECTORY ${PROJECT_SOURCE_DIR}/${_dir} PROPERTY BUILDSYSTEM_TARGETS)
      foreach(_one ${_t})
        get_target_property(_type ${_one} TYPE)
        if(_type MATCHES "^(STATIC|SHARED|INTERFACE)_LIBRARY$")
          list(APPEND _libs ${_one})
        endif()
      endforeach()
    endif()
  endforeach()
  foreach(_lib ${_libs})
    get_target_property(_type ${_lib} TYPE)
    if(_type STREQUAL "INTERFACE_LIBRARY")
      get_target_property(_links ${_lib} INTERFACE_LINK_LIBRARIES)
    else()
      get_target_property(_links ${_lib} LINK_LIBRARIES)
    endif()
    set(_deps_${_lib})
    foreach(_l ${_links})
      if(_l IN_LIST _libs AND NOT _l STREQUAL _lib)
        list(APPEND _deps_${_lib} ${_l})
      endif()
    endforeach()
  endforeach()
  # Take away, round by round, the libraries whose links are all taken
  # away already; what stays is in a circle or links one.
  set(_left ${_libs})
  set(_changed TRUE)
  while(_changed)
    set(_changed FALSE)
    set(_next)
    foreach(_lib ${_left})
      set(_open FALSE)
      foreach(_d ${_deps_${_lib}})
        if(_d IN_LIST _left)
          set(_open TRUE)
          break()
        endif()
      endforeach()
      if(_open)
        list(APPEND _next ${_lib})
      else()
        set(_changed TRUE)
      endif()
    endforeach()
    set(_left ${_next})
  endwhile()
  if(_left)
    message(FATAL_ERROR "Libraries that link each other in a circle, or link such a circle: ${_left}")
  endif()
endfunction()
