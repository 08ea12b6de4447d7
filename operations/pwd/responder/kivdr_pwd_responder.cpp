#include <cstdio>

#include "foundation/log/luzo_log.h"
#include "foundation/rt/exceptions.h"
#include "operations/pwd/responder/kivdr_pwd_manager.h"
#include "operations/pwd/responder/kivdr_pwd_receiver.h"
#include "operations/pwd/session/kivd_pwd_session_adapters.h"
#include "operations/pwd/session/kivd_pwd_session_manager.h"

namespace _kiv::driver::pwd::responder {

namespace lr = ::luzo::_rt;
using ::_kiv::driver::link::kivdLinkSetOnce;

void KivdrPrintWorkingDirectoryOutputListenerImpl::onWorkingDirectoryReceived(const std::string& text) {
    const bool terminal = ::_kiv::driver::text::kivdTextStdoutIsTerminal();
    (void)puts(terminal ? ::_kiv::driver::text::kivdTextForTerminal(text).c_str() : text.c_str());
}

void KivdrPrintWorkingDirectoryManager::setup(session::KivdPrintWorkingDirectorySessionManager* sessionManager,
                                              const ::_kiv::node::KivnProperties& nodeProperties,
                                              ::_kiv::driver::KivdStringConverter* converter) {
    _setStringConverter(converter);
    properties_.setup(sessionManager, nodeProperties, converter);
    _setup(sessionManager, properties_, ::_kiv::driver::KivdDocumentRoot::DOC_ACC_READ);
}

KivdrPrintWorkingDirectoryReceiver::~KivdrPrintWorkingDirectoryReceiver() = default;

void KivdrPrintWorkingDirectoryReceiver::setSessionResponder(
    session::KivdPrintWorkingDirectoryResponderSessionAdapter* adapter) {
    kivdLinkSetOnce(adapter_, adapter, CLAZZ, __LINE__);
}

void KivdrPrintWorkingDirectoryReceiver::setManager(KivdrPrintWorkingDirectoryManager* manager) {
    kivdLinkSetOnce(manager_, manager, CLAZZ, __LINE__);
    _setManager(manager);
}

void KivdrPrintWorkingDirectoryReceiver::_logSecurityFailure(const lr::LuzoSecurityException& exception) {
    _LUZOLogInfo(CLAZZ, 0, __LINE__,
                 "You have a security error during receiving a result about printing the working directory. %s",
                 exception.what());
}

void KivdrPrintWorkingDirectoryReceiver::notifyText(const ::_kiv::driver::pwd::KivdPrintWorkingDirectoryText* text) {
    if (text == nullptr) {
        throw lr::LuzoNullPointerException(CLAZZ, __LINE__);
    }
    const bool queued = queue_.push(*text, [this] {
        return hasAbort(manager_) || getState().isFinished() || isFinished();
    });
    if (!queued) {
        _LUZOLogDebug(CLAZZ, 0, __LINE__,
                      "notify_text dropped sequence=%u (the receiver does not take texts any more).",
                      static_cast<unsigned>(text->getSequence()));
    }
}

uint8_t KivdrPrintWorkingDirectoryReceiver::_step() {
    if (manager_ == nullptr || adapter_ == nullptr) {
        throw lr::LuzoIllegalStateException(CLAZZ, __LINE__);
    }
    // Read before the queue: every text of the server arrives before its FIN.
    const bool fin = fin_.load();
    std::unique_ptr<::_kiv::driver::pwd::KivdPrintWorkingDirectoryText> text = queue_.poll();
    if (text) {
        manager_->notifyWorkingDirectory(text->getText());
        return STATUS_DONE_;
    }
    if (!fin) {
        // Only waiting for texts: back off rather than spin.
        return STATUS_IDLE_;
    }
    if (queue_.size() != 0) {
        return STATUS_DONE_;
    }
    (void)putchar('\n');
    return _finish(STATUS_FINISHED_);
}

uint8_t KivdrPrintWorkingDirectoryReceiver::_finish(uint8_t status) {
    if (!manager_->finishModule(MODULE_, status, getState())) {
        adapter_->noFurtherRequests();
    }
    queue_.wake();
    return status;
}

uint8_t KivdrPrintWorkingDirectoryReceiver::_onAborted() {
    if (manager_ == nullptr || adapter_ == nullptr) {
        throw lr::LuzoIllegalStateException(CLAZZ, __LINE__);
    }
    return _finish(STATUS_ABORTED_);
}

}  // namespace _kiv::driver::pwd::responder
