# The Windows build takes the header-only libraries from the build machine's own packages, compiles GoogleTest from
# its packaged sources and Brotli's decoder from the sources that QUORVANE_BROTLI_SOURCE names, and links everything
# statically, so that the executable needs no DLL beyond the system's.
enable_language(C)
set(QUORVANE_BROTLI_SOURCE "" CACHE PATH "Brotli's c folder, with dec, common and include")
if(NOT EXISTS ${QUORVANE_BROTLI_SOURCE}/dec/decode.c)
  message(FATAL_ERROR "Brotli's decoder sources are missing: QUORVANE_BROTLI_SOURCE=${QUORVANE_BROTLI_SOURCE}")
endif()

# Only these folders of the build machine's headers: the rest of /usr/include belongs to its own C library.
set(system_headers ${CMAKE_BINARY_DIR}/system-headers)
file(MAKE_DIRECTORY ${system_headers})
foreach(folder boost fmt nlohmann tl gtest gmock)
  file(CREATE_LINK /usr/include/${folder} ${system_headers}/${folder} SYMBOLIC)
endforeach()

file(GLOB brotli_common ${QUORVANE_BROTLI_SOURCE}/common/*.c)
file(GLOB brotli_decoder ${QUORVANE_BROTLI_SOURCE}/dec/*.c)
file(GLOB brotli_encoder ${QUORVANE_BROTLI_SOURCE}/enc/*.c)
add_library(brotlicommon STATIC ${brotli_common})
target_include_directories(brotlicommon SYSTEM PUBLIC ${QUORVANE_BROTLI_SOURCE}/include)
add_library(brotlidec STATIC ${brotli_decoder})
# Only the tests of the asset store compress.
add_library(brotlienc STATIC EXCLUDE_FROM_ALL ${brotli_encoder})
foreach(library brotlicommon brotlidec brotlienc)
  target_compile_options(${library} PRIVATE -w)
endforeach()
target_link_libraries(brotlidec PUBLIC brotlicommon)
target_link_libraries(brotlienc PUBLIC brotlicommon)

set(googletest /usr/src/googletest)
add_library(gmock_main STATIC EXCLUDE_FROM_ALL ${googletest}/googletest/src/gtest-all.cc
                                               ${googletest}/googlemock/src/gmock-all.cc
                                               ${googletest}/googlemock/src/gmock_main.cc)
target_include_directories(gmock_main SYSTEM PUBLIC ${system_headers} PRIVATE ${googletest}/googletest
                                                                                ${googletest}/googlemock)
target_compile_options(gmock_main PRIVATE -w)
add_library(GTest::gmock ALIAS gmock_main)
add_library(GTest::gmock_main ALIAS gmock_main)

# Narrow text is UTF-8 throughout this process: see text_encoding_win32.cpp. Its object goes into every executable,
# ahead of the C runtime.
add_library(text_encoding OBJECT src/platform/text_encoding_win32.cpp)
target_compile_options(text_encoding PRIVATE -Wall -Wextra -Werror)

target_include_directories(dependencies SYSTEM INTERFACE ${system_headers})
target_compile_definitions(dependencies INTERFACE FMT_HEADER_ONLY UNICODE _UNICODE WIN32_LEAN_AND_MEAN NOMINMAX
                                                  _WIN32_WINNT=0x0A00 BOOST_ASIO_NO_DEPRECATED)
# The standard library needs the thread library after it, so both are named here in that order.
target_link_libraries(dependencies INTERFACE $<TARGET_OBJECTS:text_encoding> brotlidec winhttp ws2_32 mswsock bcrypt
                                             shell32 ole32 advapi32 stdc++ pthread)
