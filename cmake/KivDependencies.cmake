# Every dependency is found here once; a missing one stops the configure step naming
# the Debian package that brings it (scripts/install-deps installs them all).
find_package(PkgConfig)
if(NOT PkgConfig_FOUND)
  message(FATAL_ERROR "pkg-config not found: install the Debian package 'pkg-config' (scripts/install-deps)")
endif()

macro(kiv_require found package)
  if(NOT ${found})
    message(FATAL_ERROR "Missing dependency: install the Debian package '${package}' (scripts/install-deps)")
  endif()
endmacro()

find_package(Threads REQUIRED)

find_package(OpenSSL 3)
kiv_require(OpenSSL_FOUND libssl-dev)

pkg_check_modules(CRYPTOPP IMPORTED_TARGET libcrypto++)
kiv_require(CRYPTOPP_FOUND libcrypto++-dev)

find_package(Boost 1.74 COMPONENTS filesystem system thread regex locale)
kiv_require(Boost_FOUND "libboost-filesystem-dev libboost-system-dev libboost-thread-dev libboost-regex-dev libboost-locale-dev")

find_package(ICU COMPONENTS uc i18n data)
kiv_require(ICU_FOUND libicu-dev)

pkg_check_modules(LWS IMPORTED_TARGET libwebsockets)
kiv_require(LWS_FOUND libwebsockets-dev)

pkg_check_modules(XXHASH IMPORTED_TARGET libxxhash)
kiv_require(XXHASH_FOUND libxxhash-dev)

pkg_check_modules(ARGON2 IMPORTED_TARGET libargon2)
kiv_require(ARGON2_FOUND libargon2-dev)

find_package(ZLIB)
kiv_require(ZLIB_FOUND zlib1g-dev)

# The programs' threads hand every file's records on: one allocates, another frees. glibc's
# arenas then meet on a lock for most of those calls, which halved the speed of a tree of small
# files; jemalloc's per-thread caches do not. The sanitizers bring their own allocator.
add_library(kiv_allocator INTERFACE)
if(NOT KIV_SANITIZE AND NOT KIV_FUZZ)
  pkg_check_modules(JEMALLOC IMPORTED_TARGET jemalloc)
  kiv_require(JEMALLOC_FOUND libjemalloc-dev)
  target_link_libraries(kiv_allocator INTERFACE PkgConfig::JEMALLOC)
  target_sources(kiv_allocator INTERFACE ${CMAKE_CURRENT_LIST_DIR}/kiv_allocator_settings.c)
endif()

if(KIV_BUILD_TESTS)
  find_package(GTest)
  kiv_require(GTest_FOUND "libgtest-dev libgmock-dev")
endif()
