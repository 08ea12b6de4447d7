#ifndef KIV_RUNTIME_STD_KIV_STD_SIGNAL_H
#define KIV_RUNTIME_STD_KIV_STD_SIGNAL_H

/* Signal handling of the programs: one handler that only stores the signal number, polled by the
   operation's end point, which turns it into an abort reason. */

#include <stdbool.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Abort reasons of a stop request (SIGINT, SIGTERM, SIGUSR1) and of a resource limit (SIGXCPU,
   SIGXFSZ, SIGUSR2). */
#define KIV_STD_SIGNAL_REASON_APP_STOP 0x9FFD
#define KIV_STD_SIGNAL_REASON_RESOURCE_LIMIT 0xBFF9

/* Installs handler for SIGINT, SIGTERM, SIGUSR1, SIGXCPU, SIGXFSZ, SIGUSR2, SIGHUP and SIGWINCH
   (a signal ignored at start stays ignored) and ignores SIGPIPE and SIGALRM. Failures are logged. */
void _kiv_std_signal_manager_setup(void (*handler)(int));
bool _kiv_std_signal_manager_is_app_sig(int signal);
bool _kiv_std_signal_manager_is_rl_sig(int signal);
bool _kiv_std_signal_manager_is_gc_sig(int signal);
bool _kiv_std_signal_manager_is_winch_sig(int signal);
/* Back to the default action, unblocked in the calling thread and raised there; the result of the
   raise. A pass-phrase read's echo is given back first, since the signal may end the process. */
int _kiv_std_signal_manager_reraise(int signal);
/* "" for a signal without a name here. */
const char* _kiv_std_signal_name(int signal);

/* The abort reason a caught signal stands for; 0 for a signal that does not abort. */
uint16_t _kiv_std_signal_manager_reason_of(int signal);
/* The abort reason of the recorded signal, as every wait that a stop ends asks it: a recorded
   SIGHUP is raised again here with its default action, which ends the process. */
uint16_t _kiv_std_signal_manager_stop_reason(void);
/* A handler that only records the signal number, and the polling side of it. */
void _kiv_std_signal_manager_record_signal(int signal);
int _kiv_std_signal_manager_recorded_signal(void);
void _kiv_std_signal_manager_clear_recorded_signal(void);
/* A stop the program asks of itself (a run-time limit fallen due): recorded as SIGTERM unless a
   stop or limit signal came first, so every wait that a stop ends hears it, and the stop watch
   bounds the run's end alike. */
void _kiv_std_signal_manager_request_stop(void);

#ifdef __cplusplus
}
#endif

#endif
