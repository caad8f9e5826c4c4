# mg_test, the registration of a test folder's GoogleTest executable; included by tests/CMakeLists.txt
# and by the configure test of tests/tools/mgtest_fixture.

# Under the sanitizers every process start costs (the runtime's set-up, the framework's static
# set-up), so by default ctest runs each test executable as a few GoogleTest shards rather than one
# process per case. MG_TEST_EACH_CASE=ON registers every case as its own entry instead (handy for
# `ctest -R 'Suite\.Case'`; slower). MG_TEST_SHARDS is the default shard count per executable.
option(MG_TEST_EACH_CASE "One ctest entry per GoogleTest case instead of shards per executable" OFF)
set(MG_TEST_SHARDS 2 CACHE STRING "GoogleTest shards (ctest entries) per test executable")

# mg_test(name LABEL label SOURCES ... [DEPS ...] [SHARDS n] [EACH_CASE] [NO_PRINTERS]): one test executable per
# subsystem folder, run as n ctest entries named name.1of<n> ... (just name when n is 1), each with the
# folder's label. EACH_CASE gives every case its own process and entry, for an executable whose cases
# cannot yet share a process.
function(mg_test name)
  cmake_parse_arguments(ARG "EACH_CASE;NO_PRINTERS" "LABEL;SHARDS" "SOURCES;DEPS" ${ARGN})
  if(NOT ARG_SOURCES)
    return()
  endif()
  # A folder whose library may be absent decides that itself before calling mg_test (if(TARGET ...));
  # here a name that is no target is a typing error, and skipping would make the suite vanish unseen.
  foreach(dep ${ARG_DEPS})
    if(NOT TARGET ${dep})
      message(FATAL_ERROR "mg_test(${name}): dependency '${dep}' is not a target (misspelled, or its folder "
                          "is not built); ${CMAKE_CURRENT_LIST_FILE}")
    endif()
  endforeach()
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE GTest::gtest GTest::gtest_main ${ARG_DEPS})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR})
  target_compile_definitions(${name} PRIVATE MG_TEST_DATA_DIR="${CMAKE_CURRENT_SOURCE_DIR}" MG_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
  # Printers for the framework's types in failed checks, ahead of every source of the executable;
  # NO_PRINTERS for a folder whose sources cannot see the framework's TString (the language's
  # internals have a type of that name of their own).
  if(NOT ARG_NO_PRINTERS)
    target_compile_options(${name} PRIVATE -include ${PROJECT_SOURCE_DIR}/tests/support/printers.h)
  endif()
  if(MG_TEST_EACH_CASE OR ARG_EACH_CASE)
    gtest_discover_tests(${name}
      PROPERTIES LABELS ${ARG_LABEL} ENVIRONMENT "SDL_VIDEODRIVER=dummy" ENVIRONMENT_MODIFICATION "SDL_AUDIODRIVER=set:dummy"
      DISCOVERY_TIMEOUT 60)
    return()
  endif()
  if(NOT ARG_SHARDS)
    set(ARG_SHARDS ${MG_TEST_SHARDS})
  endif()
  if(NOT ARG_SHARDS MATCHES "^[1-9][0-9]*$")
    message(FATAL_ERROR "mg_test(${name}): SHARDS must be a positive whole number, not '${ARG_SHARDS}'")
  endif()
  math(EXPR last "${ARG_SHARDS} - 1")
  foreach(index RANGE ${last})
    if(ARG_SHARDS EQUAL 1)
      set(test ${name})
    else()
      math(EXPR shown "${index} + 1")
      set(test ${name}.${shown}of${ARG_SHARDS})
    endif()
    add_test(NAME ${test} COMMAND ${name})
    # GTEST_FILTER from the caller's environment passes through: GTEST_FILTER='Suite.*' ctest -R name.
    set_tests_properties(${test} PROPERTIES LABELS ${ARG_LABEL} TIMEOUT 900
      ENVIRONMENT "SDL_VIDEODRIVER=dummy;SDL_AUDIODRIVER=dummy;GTEST_TOTAL_SHARDS=${ARG_SHARDS};GTEST_SHARD_INDEX=${index}")
  endforeach()
endfunction()
