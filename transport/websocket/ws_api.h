#ifndef KIV_TRANSPORT_WEBSOCKET_WS_API_H
#define KIV_TRANSPORT_WEBSOCKET_WS_API_H

#ifdef __cplusplus
extern "C" {
#endif

const char* libwebsockets_version(void);

#ifdef __cplusplus
}
#endif

#endif
