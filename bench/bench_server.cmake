target_link_libraries(bench_server PRIVATE fsmserverlib Qt6::Sql PkgConfig::HTTPLIB)
