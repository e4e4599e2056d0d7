# The editor's load and repaint run the real screen over the fake server of the tests.
target_link_libraries(bench_editor PRIVATE pla10100 fsmplatform fsmtestsupport Qt6::Widgets Qt6::Test)
target_include_directories(bench_editor PRIVATE ${CMAKE_SOURCE_DIR}/tests)
