// The session handler's test double for this binary.
#include "testing/kivp_session_handler_double.h"
