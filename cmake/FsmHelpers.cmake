# Shared CMake helpers.

# A unit of the menu-cycle module: an object library made of every source, form and
# message table of its folder; src/CMakeLists.txt links the units into libpla10100.so.
function(fsm_module_unit target)
  file(GLOB _src CONFIGURE_DEPENDS
       ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.h ${CMAKE_CURRENT_SOURCE_DIR}/*.ui)
  file(GLOB _msg CONFIGURE_DEPENDS RELATIVE ${CMAKE_CURRENT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR}/*.msg)
  add_library(${target} OBJECT ${_src})
  if(_msg)
    set(_qrc ${CMAKE_CURRENT_BINARY_DIR}/${target}_msg.qrc)
    set(_body "<RCC><qresource prefix=\"/msg\">\n")
    foreach(m ${_msg})
      string(APPEND _body "  <file alias=\"${m}\">${CMAKE_CURRENT_SOURCE_DIR}/${m}</file>\n")
    endforeach()
    string(APPEND _body "</qresource></RCC>\n")
    file(CONFIGURE OUTPUT ${_qrc} CONTENT "${_body}")
    target_sources(${target} PRIVATE ${_qrc})
  endif()
  target_include_directories(${target} PUBLIC ${CMAKE_SOURCE_DIR}/src)
  target_link_libraries(${target} PUBLIC fsmplatform fsmcore Qt6::Widgets Qt6::Sql Qt6::PrintSupport)
  set_property(GLOBAL APPEND PROPERTY FSM_MODULE_UNITS ${target})
endfunction()

# One Qt Test executable, run by CTest under the offscreen platform.
#   fsm_add_test(tst_dataset SOURCES tst_dataset.cpp LIBS fsmcore)
function(fsm_add_test name)
  cmake_parse_arguments(T "" "TIMEOUT" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE Qt6::Test ${T_LIBS})
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR}/src ${CMAKE_SOURCE_DIR}/tests)
  add_test(NAME ${name} COMMAND ${name})
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 300)
  endif()
  set_tests_properties(${name} PROPERTIES TIMEOUT ${T_TIMEOUT}
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen;LC_ALL=C.UTF-8;FSM_SOURCE_DIR=${CMAKE_SOURCE_DIR};FSM_BIN_DIR=${CMAKE_BINARY_DIR}/bin")
endfunction()
