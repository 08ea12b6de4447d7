// The session handler test double of this binary.
#include "testing/kivp_session_handler_double.h"
