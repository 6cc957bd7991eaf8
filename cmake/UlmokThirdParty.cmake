# Third-party libraries: Debian's packages on Linux; for the Windows
# cross-build, header-only libraries from the same packages and the brotli
# decoder compiled from Debian's source package.

# nlohmann-json is header-only; expose just its folder so the cross compiler
# never sees the rest of /usr/include.
set(_nlohmann_dir "${CMAKE_BINARY_DIR}/third_party/include")
if(NOT EXISTS "${_nlohmann_dir}/nlohmann/json.hpp")
  file(MAKE_DIRECTORY "${_nlohmann_dir}")
  file(CREATE_LINK /usr/include/nlohmann "${_nlohmann_dir}/nlohmann" SYMBOLIC)
endif()
add_library(ulmok_json INTERFACE)
target_include_directories(ulmok_json SYSTEM INTERFACE "${_nlohmann_dir}")

if(WIN32)
  set(ULMOK_BROTLI_SOURCE "${CMAKE_SOURCE_DIR}/third_party/brotli" CACHE PATH "Debian's brotli sources")
  if(NOT EXISTS "${ULMOK_BROTLI_SOURCE}/c/dec/decode.c")
    message(FATAL_ERROR "brotli sources missing in ${ULMOK_BROTLI_SOURCE}: run scripts/setup.sh")
  endif()
  file(GLOB _brotli_src "${ULMOK_BROTLI_SOURCE}/c/common/*.c" "${ULMOK_BROTLI_SOURCE}/c/dec/*.c")
  add_library(ulmok_brotlidec STATIC ${_brotli_src})
  target_include_directories(ulmok_brotlidec SYSTEM PUBLIC "${ULMOK_BROTLI_SOURCE}/c/include")
else()
  find_package(PkgConfig REQUIRED)
  pkg_check_modules(BROTLIDEC REQUIRED IMPORTED_TARGET libbrotlidec)
  add_library(ulmok_brotlidec INTERFACE)
  target_link_libraries(ulmok_brotlidec INTERFACE PkgConfig::BROTLIDEC)
endif()
