#include "transport/websocket/ws_api.h"

#include <libwebsockets.h>

#include <cstdio>

namespace {
char ws_library_version_str[64];
}

const char* libwebsockets_version(void) {
    std::snprintf(ws_library_version_str, sizeof(ws_library_version_str), "%s", lws_get_library_version());
    return ws_library_version_str;
}
