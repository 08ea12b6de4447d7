#include "transport/qwtp/qwtp.h"

const char* qwtp_get_version(void) { return "2.0.0.91_46"; }
