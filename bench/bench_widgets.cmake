# The platform's widgets over large lists: the search dialog, the grid model, the query.
target_link_libraries(bench_widgets PRIVATE fsmplatform Qt6::Widgets Qt6::Sql)
