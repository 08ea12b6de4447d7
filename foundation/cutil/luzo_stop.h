#pragma once

/* Whether the process was asked to stop, for the waits of the low layers that a stop must end (a
 * write to a terminal or pipe nobody reads, an exchange with a silent peer). The layer that hears
 * the stop (the programs' signal handling) hands its question down once at start. */

#include <stdbool.h>

#ifdef __cplusplus
extern "C" {
#endif

/* True once a stop was requested; it may end the process itself (a hang-up). */
typedef bool (*LuzoStopQuery)(void);

/* The question asked from now on; NULL: nothing ever stops these waits. */
void luzo_stop_set_query(LuzoStopQuery query);

/* The answer of the question handed down; false without one. */
bool luzo_stop_requested(void);

#ifdef __cplusplus
}
#endif
