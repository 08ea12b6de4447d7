#include "transport/qwtp/src/qwtp_env_func.h"

#include "transport/qwtp/qwtp.h"

struct qwtp_settings qwtp_g_settings;

void qwtp_global_set_verbose(void) { qwtp_g_settings.verbose = 1; }
