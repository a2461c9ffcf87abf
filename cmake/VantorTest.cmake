# vantor_add_test(NAME SOURCES a.cpp ... LIBS lib ... LABELS unit ...)
# One GoogleTest executable per unit, registered with CTest under its labels.
include(GoogleTest)
function(vantor_add_test name)
  cmake_parse_arguments(T "" "" "SOURCES;LIBS;LABELS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gtest_main GTest::gmock)
  target_compile_definitions(${name} PRIVATE VANTOR_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
                                             VANTOR_SHARED_DIR="${PROJECT_SOURCE_DIR}/../shared")
  # Tests on the X display share its windows and stacking order: one at a time.
  set(lock "")
  if("display" IN_LIST T_LABELS)
    set(lock RESOURCE_LOCK x-display)
  endif()
  gtest_discover_tests(${name} PROPERTIES LABELS "${T_LABELS}" ${lock} DISCOVERY_TIMEOUT 60)
endfunction()
