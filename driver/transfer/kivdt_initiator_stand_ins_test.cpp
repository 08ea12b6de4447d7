// The real sending half with the recording double answering for the receiving half, which its
// side builds later.

#define KIV_TESTING_TRANSFER_STAND_INS
#define KIV_TESTING_NO_KIVDT_INITIATOR_STAND_IN
#include "testing/kivdt_transfer_doubles.h"
