#ifndef KIV_RUNTIME_STD_KIV_STD_LWS_LOG_H
#define KIV_RUNTIME_STD_KIV_STD_LWS_LOG_H

#ifdef __cplusplus
extern "C" {
#endif

/* The libwebsockets levels the front end asks for: errors, warnings, notices, information, user. */
#define KIV_STD_LWS_LOG_LEVEL_MASK 1039

/* libwebsockets' log emitter: each of its lines goes into the engine's log as "[lws] L:line". */
void _kiv_std_lws_log_emit_callback(int level, const char* line);

#ifdef __cplusplus
}
#endif

#endif
