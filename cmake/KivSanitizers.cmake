# Sanitizers apply to everything we compile so that reports cover inlined library code too.
# float-cast-overflow is outside g++'s "undefined" group: named so that a conversion of an
# out-of-range floating value is reported by either compiler.
if(KIV_SANITIZE)
  add_compile_options(-fsanitize=address,undefined,float-cast-overflow -fno-omit-frame-pointer
                      -fno-sanitize-recover=undefined,float-cast-overflow)
  add_link_options(-fsanitize=address,undefined,float-cast-overflow)
  # Some forty programs link the whole engine here, and the check data the sanitizers add takes
  # more room than the code. Line tables are all a report needs, and programs that are not
  # position-independent need no load-time relocations of that data: the build tree is a third
  # smaller, which a test machine's disk has needed.
  add_compile_options(-g1)
  string(APPEND CMAKE_EXE_LINKER_FLAGS " -no-pie")
endif()

# The fuzz build instruments everything for libFuzzer's coverage and checks it with the same
# sanitizers; only the fuzz programs link libFuzzer itself.
if(KIV_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    message(FATAL_ERROR "KIV_FUZZ needs clang (libFuzzer): configure with CC=clang-14 CXX=clang++-14 (scripts/fuzz)")
  endif()
  if(NOT KIV_SANITIZE)
    add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
    add_link_options(-fsanitize=address,undefined)
  endif()
  add_compile_options(-fsanitize=fuzzer-no-link)
endif()
