// Link stand-ins for the transfer's driver halves, which their sides build later: the library's
// tests build their points through the provider's point builder, so the real factory and end
// point are linked but never reach a driver; the recording doubles answer for the halves.

#define KIV_TESTING_TRANSFER_STAND_INS
#include "testing/kivdt_transfer_doubles.h"
