target_link_libraries(bench_http PRIVATE fsmserverlib Qt6::Sql PkgConfig::HTTPLIB)
