target_link_libraries(bench_rpc PRIVATE fsmplatform PkgConfig::HTTPLIB)
