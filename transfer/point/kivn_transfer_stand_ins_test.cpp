// The recording doubles answer for both driver halves in this binary, for the cases a real run
// cannot reach: a load told to fail, outcomes the halves are told to report, and how often a point
// asks a half.

#define KIV_TESTING_TRANSFER_STAND_INS
#include "testing/transfer/kivdt_transfer_doubles.h"
