# velvo_httplib: cpp-httplib with TLS, for the local servers of the tests,
# the tools and the benchmarks. Debian
# builds it as a Linux library found through pkg-config; for Windows it is
# the single header of its source package (scripts/windows-deps.sh), with
# OpenSSL and the Windows socket library.
add_library(velvo_httplib INTERFACE)
if(WIN32)
  find_path(VELVO_HTTPLIB_INCLUDE_DIR httplib.h REQUIRED)
  find_package(OpenSSL 3 REQUIRED COMPONENTS SSL Crypto)
  target_include_directories(velvo_httplib SYSTEM INTERFACE ${VELVO_HTTPLIB_INCLUDE_DIR})
  target_compile_definitions(velvo_httplib INTERFACE CPPHTTPLIB_OPENSSL_SUPPORT)
  target_link_libraries(velvo_httplib INTERFACE OpenSSL::SSL OpenSSL::Crypto ws2_32 crypt32)
else()
  pkg_check_modules(HTTPLIB REQUIRED IMPORTED_TARGET cpp-httplib)
  target_link_libraries(velvo_httplib INTERFACE PkgConfig::HTTPLIB)
endif()
