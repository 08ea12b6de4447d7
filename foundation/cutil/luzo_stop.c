#include "foundation/cutil/luzo_stop.h"

#include <stdatomic.h>
#include <stddef.h>

/* No initializer: clang takes no NULL for an atomic function pointer as a constant, and a static
   object starts as a null pointer anyway. */
static _Atomic(LuzoStopQuery) g_query;

void luzo_stop_set_query(LuzoStopQuery query)
{
    atomic_store(&g_query, query);
}

bool luzo_stop_requested(void)
{
    const LuzoStopQuery query = atomic_load(&g_query);
    return query != NULL && query();
}
