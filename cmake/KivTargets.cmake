# kiv_add_library(<name> [EXCLUDE <subdir>...] [DEPS <target>...])
#
# One static library per folder: every .c/.cpp below the calling folder, except
# *_test.cpp and the subfolders named in EXCLUDE (they are libraries of their own).
# The folder's *_test.cpp files form one test executable, <name>_tests.
function(kiv_add_library name)
  cmake_parse_arguments(ARG "" "" "EXCLUDE;DEPS;TEST_DEPS" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS
       ${CMAKE_CURRENT_SOURCE_DIR}/*.c ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  set(tests ${sources})
  list(FILTER sources EXCLUDE REGEX "_test\\.cpp$")
  list(FILTER tests INCLUDE REGEX "_test\\.cpp$")
  foreach(sub IN LISTS ARG_EXCLUDE)
    list(FILTER sources EXCLUDE REGEX "^${CMAKE_CURRENT_SOURCE_DIR}/${sub}/")
    list(FILTER tests EXCLUDE REGEX "^${CMAKE_CURRENT_SOURCE_DIR}/${sub}/")
  endforeach()

  if(NOT sources)
    message(STATUS "${name}: no sources yet, not built")
    return()
  endif()
  add_library(${name} STATIC ${sources})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(${name} PUBLIC ${ARG_DEPS})
  kiv_warnings(${name})

  if(KIV_BUILD_TESTS AND tests)
    add_executable(${name}_tests ${tests})
    target_link_libraries(${name}_tests PRIVATE ${name} ${ARG_TEST_DEPS} kiv_testing GTest::gtest_main GTest::gmock)
    kiv_warnings(${name}_tests)
    gtest_discover_tests(${name}_tests
      DISCOVERY_MODE PRE_TEST
      DISCOVERY_TIMEOUT 120
      PROPERTIES TIMEOUT 300)
  endif()
endfunction()

# kiv_add_program(<name> DEPS <target>...): one executable from the calling folder.
function(kiv_add_program name)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS
       ${CMAKE_CURRENT_SOURCE_DIR}/*.c ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  list(FILTER sources EXCLUDE REGEX "_test\\.cpp$")
  add_executable(${name} ${sources})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} kiv_allocator)
  kiv_link_like_a_program(${name})
  kiv_warnings(${name})
endfunction()

# kiv_link_like_a_program(<target>): the dependencies from their static archives, as the programs
# take them (cmake/KivLinking.cmake), for an executable that stands in for a program's peer.
function(kiv_link_like_a_program name)
  if(KIV_STATIC_DEPENDENCIES)
    set_target_properties(${name} PROPERTIES
      C_LINKER_LAUNCHER "${KIV_PROGRAM_LINKER_LAUNCHER}"
      CXX_LINKER_LAUNCHER "${KIV_PROGRAM_LINKER_LAUNCHER}")
    target_link_options(${name} PRIVATE -Wl,--gc-sections)
  endif()
endfunction()

# kiv_engine_links_whole(<result> <program>): TRUE once every class a whole program reaches has
# landed; otherwise FALSE, naming the first one missing.
function(kiv_engine_links_whole result program)
  set(needs
    ${PROJECT_SOURCE_DIR}/library/command/kiv_command.h
    ${PROJECT_SOURCE_DIR}/protocol/session/kivp_session_secondary_channel.cpp
    ${PROJECT_SOURCE_DIR}/transfer/point/kivn_transfer_factory.cpp
    # The transfer end points load the receiving half too.
    ${PROJECT_SOURCE_DIR}/transfer/kivdt_responder.cpp)
  foreach(needed IN LISTS needs)
    if(NOT EXISTS ${needed})
      message(STATUS "${program}: not built yet, the engine lacks ${needed}")
      set(${result} FALSE PARENT_SCOPE)
      return()
    endif()
  endforeach()
  if(NOT TARGET kiv_cli_front_library)
    message(STATUS "${program}: not built yet, the library front end is not there")
    set(${result} FALSE PARENT_SCOPE)
    return()
  endif()
  set(${result} TRUE PARENT_SCOPE)
endfunction()
