# Shared CMake helpers.

# The include root of one layer: <build>/include/<layer>/ holds one link per source folder of
# the layer (<layer>/core -> src/core, ...), and the target exposes only that root. A layer
# sees its own folders and those of the layers it links, so "core/packet.h" resolves from
# the platform up, while "platform/..." does not resolve from core: an upward include fails
# to compile.
#   fsm_layer_include_root(fsmcore core core)
#   fsm_layer_include_root(pla_frame module frame elaboration editor ...)
function(fsm_layer_include_root target layer)
  set(_root ${CMAKE_BINARY_DIR}/include/${layer})
  file(MAKE_DIRECTORY ${_root})
  foreach(folder ${ARGN})
    if(NOT IS_DIRECTORY ${CMAKE_SOURCE_DIR}/src/${folder})
      message(FATAL_ERROR "layer ${layer}: src/${folder} is not a folder")
    endif()
    file(CREATE_LINK ${CMAKE_SOURCE_DIR}/src/${folder} ${_root}/${folder} SYMBOLIC)
  endforeach()
  target_include_directories(${target} PUBLIC ${_root})
endfunction()

# A unit of the menu-cycle module: an object library made of every source, form and
# message table of its folder; src/CMakeLists.txt links the units into libpla10100.so.
# The units form one layer (FSM_MODULE_UNITS, set by src/): each sees the others' headers,
# the platform's and core's.
function(fsm_module_unit target)
  file(GLOB _src CONFIGURE_DEPENDS
       ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.h ${CMAKE_CURRENT_SOURCE_DIR}/*.ui)
  file(GLOB _msg CONFIGURE_DEPENDS RELATIVE ${CMAKE_CURRENT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR}/*.msg)
  add_library(${target} OBJECT ${_src})
  add_library(fsm::${target} ALIAS ${target})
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
  fsm_layer_include_root(${target} module ${FSM_MODULE_UNITS})
  target_link_libraries(${target} PUBLIC fsm::platform fsm::core Qt6::Widgets Qt6::Sql Qt6::PrintSupport)
  set_property(GLOBAL APPEND PROPERTY FSM_MODULE_UNIT_TARGETS ${target})
endfunction()

# One Qt Test executable, run by CTest under the offscreen platform. Its headers come from
# the libraries it links and from tests/ (support/..., the fixtures of other test folders).
#   fsm_add_test(tst_dataset SOURCES tst_dataset.cpp LIBS fsm::core)
# XVFB: the suite needs a real window system (drag and drop): it runs on a virtual X display.
function(fsm_add_test name)
  cmake_parse_arguments(T "XVFB" "TIMEOUT" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE Qt6::Test ${T_LIBS})
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR}/tests)
  if(T_XVFB)
    add_test(NAME ${name} COMMAND xvfb-run -a -s "-screen 0 1366x768x24" env QT_QPA_PLATFORM=xcb $<TARGET_FILE:${name}>)
  else()
    add_test(NAME ${name} COMMAND ${name})
  endif()
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 300)
  endif()
  # the client's local lookup copies a test makes stay in the build folder, not the user's cache
  set_tests_properties(${name} PROPERTIES TIMEOUT ${T_TIMEOUT}
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen;LC_ALL=C.UTF-8;FSM_SOURCE_DIR=${CMAKE_SOURCE_DIR};FSM_BIN_DIR=${CMAKE_BINARY_DIR}/bin;XDG_CACHE_HOME=${CMAKE_BINARY_DIR}/test-cache")
endfunction()
