/* jemalloc reads this at its start. Each thread of a program frees what another allocated, and
 * by default every thread got an arena of its own out of four per processor, each keeping its
 * freed pages for ten seconds: a local copy of a large tree held more than twice its live heap.
 * Four arenas keep the threads off each other's locks; freed pages go back within a second. */
const char* malloc_conf = "narenas:4,dirty_decay_ms:1000,muzzy_decay_ms:0";
