# Relative relocations packed as a bitmap (DT_RELR): a position-independent program's table of
# them is read whole at every start, and kivsync's took 560 KiB of its resident memory for a run
# that copies one file. The loader still relocates the same places and write-protects them after.
include(CheckLinkerFlag)
check_linker_flag(CXX "-Wl,-z,pack-relative-relocs" KIV_LINKER_PACKS_RELATIVE_RELOCS)
if(KIV_LINKER_PACKS_RELATIVE_RELOCS)
  add_link_options("-Wl,-z,pack-relative-relocs")
endif()

# The programs take the dependencies that Debian ships as static archives from those archives
# (cmake/kiv_link_static.py swaps them in at the link). A shared C++ library costs every start
# its relocations and symbol look-ups, and pages of its tables that the run never uses again:
# `kivsync --version` peaked at 16.5 MiB and ran 23 million instructions; linked this way, at
# about 8 MiB and 1.1 million. Unused sections are dropped. Under the sanitizers the C++ runtime
# stays shared, as their own libraries expect. The tests link as before.
option(KIV_STATIC_DEPENDENCIES "Link the programs with the dependencies' static archives" ON)
if(KIV_FUZZ)
  set(KIV_STATIC_DEPENDENCIES OFF)
endif()
find_package(Python3 COMPONENTS Interpreter)
if(KIV_STATIC_DEPENDENCIES AND NOT Python3_Interpreter_FOUND)
  message(FATAL_ERROR "KIV_STATIC_DEPENDENCIES needs python3: install the Debian package 'python3' (scripts/install-deps)")
endif()
set(KIV_PROGRAM_LINKER_LAUNCHER ${Python3_EXECUTABLE} ${CMAKE_CURRENT_LIST_DIR}/kiv_link_static.py)
foreach(library IN ITEMS crypto++ icuuc icui18n boost_filesystem boost_system boost_regex boost_locale
                         boost_thread boost_chrono boost_atomic)
  list(APPEND KIV_PROGRAM_LINKER_LAUNCHER --cxx ${library})
endforeach()
foreach(library IN ITEMS icudata ssl crypto websockets cap jemalloc=jemalloc_pic argon2 xxhash z)
  list(APPEND KIV_PROGRAM_LINKER_LAUNCHER --c ${library})
endforeach()
if(NOT KIV_SANITIZE)
  list(APPEND KIV_PROGRAM_LINKER_LAUNCHER --runtime)
endif()
# Each function and object in a section of its own, so that the link drops what no program
# calls: 450 KB less code in kivsync, 0.45 MiB less resident in a copy of one file.
if(KIV_STATIC_DEPENDENCIES AND NOT KIV_SANITIZE)
  add_compile_options(-ffunction-sections -fdata-sections)
endif()
list(APPEND KIV_PROGRAM_LINKER_LAUNCHER --)
