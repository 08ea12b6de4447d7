/*
 * Runs the client half of a raw listing as two stepped workers. The first takes texts, the exit
 * code and the final mark from the receiving side through a queue, a mutex-guarded pair and an
 * atomic flag, and its step hands them to the manager as texts, end of lines, then exit. The
 * second moves the session manager's remaining paths into requests through the adapter and keeps a
 * path that was refused. Both need their adapter and manager, and the second its session manager,
 * before the first step, or that step throws LuzoIllegalStateException.
 */
#include "operations/listraw/responder/kivdr_listraw_modules.h"

#include "foundation/log/luzo_log.h"
#include "foundation/rt/exceptions.h"
#include "operations/listraw/responder/kivdr_listraw_manager.h"
#include "operations/listraw/session/kivd_listraw_session_adapters.h"
#include "operations/listraw/session/kivd_listraw_session_manager.h"

namespace _kiv::driver::listraw::responder {

namespace lr = ::luzo::_rt;
using ::_kiv::driver::link::kivdLinkSetOnce;

KivdrListRawCommandReceiver::~KivdrListRawCommandReceiver() = default;

void KivdrListRawCommandReceiver::setSessionResponder(session::KivdListRawResponderSessionAdapter* adapter) {
    kivdLinkSetOnce(adapter_, adapter, CLAZZ, __LINE__);
}

void KivdrListRawCommandReceiver::setManager(KivdrListRawManager* manager) {
    kivdLinkSetOnce(manager_, manager, CLAZZ, __LINE__);
    _setManager(manager);
}

void KivdrListRawCommandReceiver::_logSecurityFailure(const lr::LuzoSecurityException& exception) {
    _LUZOLogInfo(CLAZZ, 0, __LINE__,
                 "You have a security error during receiving a result of listing files or directories. %s",
                 exception.what());
}

void KivdrListRawCommandReceiver::notifyText(const ::_kiv::driver::listraw::KivdListRawText* text) {
    if (text == nullptr) {
        throw lr::LuzoNullPointerException(CLAZZ, __LINE__);
    }
    // Nobody empties the queue once this module is done or the operation aborts.
    const bool queued = queue_.push(*text, [this] {
        return hasAbort(manager_) || getState().isFinished() || isFinished();
    });
    if (!queued) {
        _LUZOLogDebug(CLAZZ, 0, __LINE__,
                      "notify_text dropped sequence=%u (the receiver does not take texts any more).",
                      static_cast<unsigned>(text->getSequence()));
    }
}

// Code and flag change together under the mutex, so _step never sees the flag set with a stale
// code. The flag is needed because 0 is a valid exit code.
void KivdrListRawCommandReceiver::notifyExitCode(uint16_t exitCode) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (exitReceived_) {
        throw lr::LuzoIllegalStateException(CLAZZ, __LINE__);
    }
    exitCode_ = exitCode;
    exitReceived_ = true;
}

void KivdrListRawCommandReceiver::notifyFin() { fin_.store(true); }

uint8_t KivdrListRawCommandReceiver::_step() {
    if (manager_ == nullptr || adapter_ == nullptr) {
        throw lr::LuzoIllegalStateException(CLAZZ, __LINE__);
    }
    // Read before the queue: every text of the server arrives before its FIN.
    const bool fin = fin_.load();
    // One text is taken per step, and the exit state is looked at only after an empty poll, so
    // texts already queued are printed before the exit code.
    std::unique_ptr<::_kiv::driver::listraw::KivdListRawText> text = queue_.poll();
    if (text) {
        if (!started_) {
            manager_->notifyStarts();
            started_ = true;
        }
        manager_->notifyTextLine(text->getText(), text->includeLineBreak());
        return STATUS_DONE_;
    }
    bool exitReceived = false;
    uint16_t exitCode = 0;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        exitReceived = exitReceived_;
        exitCode = exitCode_;
    }
    if (!fin && !exitReceived) {
        // Only waiting for texts: back off rather than spin.
        return STATUS_IDLE_;
    }
    // Either the exit code or the FIN ends the lines, whichever is seen first; the flag keeps the
    // later one from announcing the end again.
    if (!endOfLinesNotified_) {
        manager_->notifyEndOfLines();
        endOfLinesNotified_ = true;
    }
    if (!fin) {
        return STATUS_IDLE_;
    }
    // With exit code 2 and the FIN this calls notifyExit(2), which also records a failure reason
    // in the manager; a FIN without a code calls the form that takes no argument.
    if (!exitNotified_) {
        if (exitReceived) {
            manager_->notifyExit(exitCode);
        } else {
            manager_->notifyExit();
        }
        exitNotified_ = true;
    }
    // A text that slipped in after the empty poll gets another step; the flags above keep the end
    // and the exit from being announced twice.
    if (queue_.size() != 0) {
        return STATUS_DONE_;
    }
    return _finish(STATUS_FINISHED_);
}

uint8_t KivdrListRawCommandReceiver::_finish(uint8_t status) {
    if (!manager_->finishModule(MODULE_, status, getState())) {
        adapter_->noFurtherRequests();
    }
    // Lets a notifyText call blocked in push test its give-up condition again; nothing will be
    // polled after this, so it could otherwise keep waiting.
    queue_.wake();
    return status;
}

uint8_t KivdrListRawCommandReceiver::_onAborted() {
    if (manager_ == nullptr || adapter_ == nullptr) {
        throw lr::LuzoIllegalStateException(CLAZZ, __LINE__);
    }
    return _finish(STATUS_ABORTED_);
}

KivdrListRawPathSupplier::~KivdrListRawPathSupplier() = default;

void KivdrListRawPathSupplier::setSessionResponder(session::KivdListRawResponderSessionAdapter* adapter) {
    kivdLinkSetOnce(adapter_, adapter, CLAZZ, __LINE__);
}

void KivdrListRawPathSupplier::setManager(KivdrListRawManager* manager) {
    kivdLinkSetOnce(manager_, manager, CLAZZ, __LINE__);
    _setManager(manager);
}

void KivdrListRawPathSupplier::setSessionManager(session::KivdListRawSessionManager* sessionManager) {
    kivdLinkSetOnce(sessionManager_, sessionManager, CLAZZ, __LINE__);
}

void KivdrListRawPathSupplier::_logSecurityFailure(const lr::LuzoSecurityException& exception) {
    _LUZOLogInfo(CLAZZ, 0, __LINE__, "You have a security error during sending sources of files to transport. %s",
                 exception.what());
}

uint8_t KivdrListRawPathSupplier::_step() {
    if (sessionManager_ == nullptr || adapter_ == nullptr || manager_ == nullptr) {
        throw lr::LuzoIllegalStateException(CLAZZ, __LINE__);
    }
    // Sending the refused path before asking for a new one keeps the paths in order. If A fits and
    // B does not, B waits here until the request carrying A has gone, and C is not fetched before
    // B is accepted.
    if (hasPending_) {
        // A refused path goes again first, once the request it did not fit into has left.
        if (adapter_->hasRequestMessage() || !adapter_->requestPath(pending_)) {
            return STATUS_DONE_;
        }
        pending_.clear();
        hasPending_ = false;
    }
    if (sessionManager_->hasNextSupplyingPath()) {
        std::string path = sessionManager_->getNextSuppliyingPath();
        if (!adapter_->requestPath(path)) {
            // The session manager has already moved past this path, so dropping it here would lose
            // it.
            pending_ = std::move(path);
            hasPending_ = true;
        }
        return STATUS_DONE_;
    }
    // Reached only with no pending path and none left to supply, so the completion mark cannot
    // overtake a path.
    adapter_->requestPathFinished();
    getState().finish();
    manager_->notifyModuleFinishedNormally(MODULE_);
    return STATUS_FINISHED_;
}

// An abort neither marks the paths as complete nor reports a normal finish to the manager.
uint8_t KivdrListRawPathSupplier::_onAborted() {
    getState().finish();
    return STATUS_ABORTED_;
}

}  // namespace _kiv::driver::listraw::responder
