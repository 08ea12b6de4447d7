#ifndef KIV_TRANSPORT_QWTP_QWTP_H
#define KIV_TRANSPORT_QWTP_QWTP_H
/*
 * QwTP: the system's reliable datagram transport over UDP, with an interface in the manner of
 * BSD sockets. Functions never throw; failures return -1 (or null) and set errno.
 */

#ifdef __cplusplus
extern "C" {
#endif

/* Verbose diagnostics on for the process; there is no switch off. */
void qwtp_global_set_verbose(void);

const char* qwtp_get_version(void);

#ifdef __cplusplus
}
#endif

#endif
