// Link stand-ins for the transfer's driver objects, chunks and receiving-side sync entries, which their sides
// build later: the recording doubles answer for them in these tests.

#define KIV_TESTING_TRANSFER_STAND_INS
// The receiving side's sync entry is the real class.
#include "testing/transfer/kivdt_transfer_doubles.h"
