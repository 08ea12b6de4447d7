/* jemalloc reads this at its start. Each thread of a program frees what another allocated, and
 * by default every thread got an arena of its own out of four per processor, each keeping its
 * freed pages for ten seconds: a local copy of a large tree held more than twice its live heap.
 * Four arenas keep the threads off each other's locks; freed pages go back within a second.
 * A thread's cache keeps at most 32 objects of a small size and 4 of a large one (200 and 20 by
 * default): the writer frees every file's buffer and the receiving entries, and with many
 * threads each holding its own such store a copy of small files was resident 1-2 MiB higher. */
const char* malloc_conf =
    "narenas:4,dirty_decay_ms:1000,muzzy_decay_ms:0,tcache_nslots_small_max:32,tcache_nslots_large:4";
