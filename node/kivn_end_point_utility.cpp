#include "node/kivn_end_point_utility.h"

#include "node/kivn_point.h"
#include "runtime/log/kiv_cli_terminal_log.h"
#include "runtime/std/kiv_std_signal.h"

namespace _kiv::node {

namespace {

// A pending frame is ended on a pipe or file as on a terminal: both get the frames.
void stopAnimationOnTerminal() { KIVCLITerminalLogHandlerStopAnimation(); }

}  // namespace

void KivnEndPointUtility::checkSignal(KivnPoint* point) {
    const int signal = _kiv_std_signal_manager_recorded_signal();
    if (signal <= 0) {
        return;
    }
    if (point != nullptr) {
        if (_kiv_std_signal_manager_is_app_sig(signal)) {
            stopAnimationOnTerminal();
            point->onAbortSignaled(KivnPoint::REASON_STOPPED_);
        } else if (_kiv_std_signal_manager_is_rl_sig(signal)) {
            stopAnimationOnTerminal();
            point->onAbortSignaled(KivnPoint::REASON_RESOURCE_LIMIT_);
        } else if (_kiv_std_signal_manager_is_winch_sig(signal)) {
            KIVCLITerminalLogHandlerFlushPrintingAnimation();
            _kiv_std_signal_manager_clear_recorded_signal();
        }
    }
    if (_kiv_std_signal_manager_is_gc_sig(signal)) {
        stopAnimationOnTerminal();
        _kiv_std_signal_manager_reraise(signal);
    }
}

bool KivnEndPointUtility::isSignalCaught() { return _kiv_std_signal_manager_recorded_signal() > 0; }

uint16_t KivnEndPointUtility::checkReasonBySignal() {
    const int signal = _kiv_std_signal_manager_recorded_signal();
    if (signal <= 0) {
        return 0;
    }
    if (_kiv_std_signal_manager_is_app_sig(signal)) {
        return KivnPoint::REASON_STOPPED_;
    }
    if (_kiv_std_signal_manager_is_rl_sig(signal)) {
        return KivnPoint::REASON_RESOURCE_LIMIT_;
    }
    return 0;
}

}  // namespace _kiv::node
