# Our own targets build with every warning on; CI (scripts/test) turns them into errors with
# KIV_WERROR so a newer or other compiler never stops a user's build. Dependencies keep their own flags.
option(KIV_WERROR "Treat warnings in our own targets as errors" OFF)

function(kiv_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra)
  if(KIV_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
  # g++ 12 reports std::string concatenation inlined at -O2 as overlapping memcpy
  # (GCC bug 105329), a false positive that would fail every optimised build.
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_GREATER_EQUAL 12
     AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
    target_compile_options(${target} PRIVATE $<$<COMPILE_LANGUAGE:CXX>:-Wno-restrict>)
  endif()
endfunction()
