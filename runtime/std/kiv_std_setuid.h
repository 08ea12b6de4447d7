#ifndef KIV_RUNTIME_STD_KIV_STD_SETUID_H
#define KIV_RUNTIME_STD_KIV_STD_SETUID_H

/* Identity switches of a child process before it runs a helper command or a callback script. */

#ifdef __cplusplus
extern "C" {
#endif

/* Makes the process the named user: group, supplementary groups (the user's others, or the primary
   group alone), then user. 0 on success or when the process already is that user; the non-zero
   result of the user lookup; otherwise -1 with errno (EPERM when the process is not root). */
int _kiv_std_setuid_to_process_from_username(const char* name);

/* Makes a temporarily assumed effective user of a root process permanent; 0 when there is none. */
int _kiv_std_seteuid_to_process(void);

#ifdef __cplusplus
}
#endif

#endif
