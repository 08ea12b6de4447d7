// Link stand-ins for the transfer's driver objects, which their sides build later: the recording
// doubles answer for them in the node's tests.

#define KIV_TESTING_TRANSFER_STAND_INS
#include "testing/kivdt_transfer_doubles.h"
