#ifndef KIV_TRANSPORT_QWTP_SRC_QWTP_ENV_FUNC_H
#define KIV_TRANSPORT_QWTP_SRC_QWTP_ENV_FUNC_H

#ifdef __cplusplus
extern "C" {
#endif

/* Process-wide settings of the library. */
struct qwtp_settings {
    int verbose;
};

extern struct qwtp_settings qwtp_g_settings;

#ifdef __cplusplus
}
#endif

#endif
