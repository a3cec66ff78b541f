find_package(Threads REQUIRED)
find_package(fmt REQUIRED)
find_package(CURL REQUIRED)
find_package(GTest REQUIRED)
find_package(benchmark REQUIRED)

add_library(dependencies INTERFACE)
target_link_libraries(dependencies INTERFACE Threads::Threads fmt::fmt CURL::libcurl brotlidec)
target_compile_definitions(dependencies INTERFACE JSON_USE_IMPLICIT_CONVERSIONS=0)
