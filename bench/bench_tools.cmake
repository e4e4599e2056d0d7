# bench_tools drives the server's methods in process and a real fsm-server over HTTP.
target_link_libraries(bench_tools PRIVATE fsmserverlib Qt6::Core Qt6::Sql PkgConfig::LIBPQ PkgConfig::HTTPLIB)
add_dependencies(bench_tools fsm-server)
