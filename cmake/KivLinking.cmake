# Relative relocations packed as a bitmap (DT_RELR): a position-independent program's table of
# them is read whole at every start, and kivsync's took 560 KiB of its resident memory for a run
# that copies one file. The loader still relocates the same places and write-protects them after.
include(CheckLinkerFlag)
check_linker_flag(CXX "-Wl,-z,pack-relative-relocs" KIV_LINKER_PACKS_RELATIVE_RELOCS)
if(KIV_LINKER_PACKS_RELATIVE_RELOCS)
  add_link_options("-Wl,-z,pack-relative-relocs")
endif()
