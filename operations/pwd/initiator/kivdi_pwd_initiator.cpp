/*
 * Answers a working-directory request on the serving side. Setup reads the flags and reports them
 * to the output listener; one pass of the resolver then opens the directory beneath the document
 * roots, makes it canonical if the physical flag is set, and sends it as one text block. The
 * manager supplies the directory, the flags, the block number and the end-of-module decision,
 * while the adapter carries the text and the shutdown. Both must be linked to the resolver before
 * its pass, which throws without them.
 */
#include <unistd.h>

#include <cerrno>
#include <memory>

#include "driver/kivd_errno_reason.h"
#include "foundation/log/luzo_log.h"
#include "foundation/rt/exceptions.h"
#include "operations/pwd/initiator/kivdi_pwd_manager.h"
#include "operations/pwd/initiator/kivdi_pwd_resolver.h"
#include "operations/pwd/session/kivd_pwd_session_adapters.h"
#include "operations/pwd/session/kivd_pwd_session_manager.h"
#include "protocol/messages/kivp_exception.h"
#include "protocol/session/records/kivd_document_root.h"
#include "protocol/session/records/kivd_exception.h"
#include "protocol/session/records/kivd_home_beneath.h"
#include "runtime/kiv_file.h"

namespace _kiv::driver::pwd::initiator {

namespace lr = ::luzo::_rt;
using ::_kiv::driver::link::kivdLinkSetOnce;

void KivdiPrintWorkingDirectoryOutputListenerImpl::onParametersDetermined(bool logical, bool physical) {
    // A null log is a normal state, both before setup and when the run has no parameter log, so
    // the call then does nothing.
    if (parameterLog_ == nullptr) {
        return;
    }
    _LUZOOLog(parameterLog_, CLAZZ, 0, __LINE__, "OPT logical %s", logical ? "yes" : "no");
    _LUZOOLog(parameterLog_, CLAZZ, 0, __LINE__, "OPT physical %s", physical ? "yes" : "no");
}

void KivdiPrintWorkingDirectoryManager::setup(session::KivdPrintWorkingDirectorySessionManager* sessionManager,
                                              const ::_kiv::node::KivnProperties& nodeProperties,
                                              ::_kiv::driver::KivdStringConverter* converter) {
    _setStringConverter(converter);
    properties_.setup(sessionManager, nodeProperties, converter);
    _setup(sessionManager, properties_, ::_kiv::driver::KivdDocumentRoot::DOC_ACC_READ);
    defaultOutputListener_.setup(properties_.getCallbackScriptParameterOutputLogHandler(),
                                 properties_.getCallbackScriptOutputOutputLogHandler());
    // The flags are valid only after properties_.setup above. A listener installed before this
    // call gets the report in place of the default one; one installed later misses it.
    outputListener_.load()->onParametersDetermined(properties_.isLogical(), properties_.isPhysical());
}

KivdiPrintWorkingDirectoryResolver::~KivdiPrintWorkingDirectoryResolver() = default;

void KivdiPrintWorkingDirectoryResolver::setSessionInitiator(
    session::KivdPrintWorkingDirectoryInitiatorSessionAdapter* adapter) {
    kivdLinkSetOnce(adapter_, adapter, CLAZZ, __LINE__);
}

void KivdiPrintWorkingDirectoryResolver::setManager(KivdiPrintWorkingDirectoryManager* manager) {
    kivdLinkSetOnce(manager_, manager, CLAZZ, __LINE__);
    // The base class is handed the manager as well; manager_ keeps the typed pointer that _step
    // and _onAborted call.
    _setManager(manager);
}

void KivdiPrintWorkingDirectoryResolver::_logSecurityFailure(const lr::LuzoSecurityException& exception) {
    _LUZOLogInfo(CLAZZ, 0, __LINE__,
                 "You have a security error during resolving a directory to be printed as the working one. %s",
                 exception.what());
}

// Ends an aborted run without a text. The blocks are shut down with false, where the normal end in
// _step passes true.
uint8_t KivdiPrintWorkingDirectoryResolver::_onAborted() {
    if (manager_ == nullptr || adapter_ == nullptr) {
        throw lr::LuzoIllegalStateException(CLAZZ, __LINE__);
    }
    if (manager_->supportsOperationModuleControl()) {
        adapter_->shutdownTextBlocks(false);
    }
    if (!manager_->finishModule(MODULE_, STATUS_ABORTED_, getState())) {
        adapter_->noFurtherRequests();
    }
    return STATUS_ABORTED_;
}

uint8_t KivdiPrintWorkingDirectoryResolver::_step() {
    if (manager_ == nullptr || adapter_ == nullptr) {
        throw lr::LuzoIllegalStateException(CLAZZ, __LINE__);
    }
    std::string path = manager_->getCurrentDirectory();
    // A directory that is not there is no answer: the run fails with the cause, as pwd does in a
    // directory that was removed, instead of printing a path nothing is at. It is opened beneath
    // the areas: one that leads out of them is refused alike whatever lies at the end, so the
    // answer tells nothing of what is there.
    bool ledOut = false;
    const int directory = ::_kiv::driver::kivdOpenHomeBeneath(manager_->getDocumentRoots(), path, ledOut);
    // Saved at once, because close and the logging below may overwrite errno.
    const int error = errno;
    if (directory >= 0) {
        ::close(directory);
    } else if (ledOut) {
        _LUZOLogInfo(CLAZZ, 0, __LINE__, "The working directory '%s' leads out of the document area.", path.c_str());
        // EACCES is fixed here instead of taken from errno, so a link to an existing directory and
        // a link to a missing one give the same reason. The path goes to the log only, not into
        // the message.
        throw ::_kiv::driver::KivdException(CLAZZ, __LINE__, "The working directory is refused.",
                                            ::_kiv::driver::kivdReasonOfErrno(EACCES, ::_kiv::reason::FILE_NOT_FOUND));
    } else {
        // An errno of 0 is replaced by ENOENT, so the reason always comes from a real error code.
        throw ::_kiv::driver::KivdException(
            CLAZZ, __LINE__, "The working directory is not found (" + path + ").",
            ::_kiv::driver::kivdReasonOfErrno(error == 0 ? ENOENT : error, ::_kiv::reason::FILE_NOT_FOUND));
    }
    // Only this flag is tested, so physical wins when both are set, and with neither the path goes
    // out as stored.
    if (manager_->isPhysical()) {
        std::unique_ptr<::_kiv::_rt::KivFile> directory(::_kiv::_rt::KivFile::createInstance(path));
        path = directory->getCanonicalPath();
    }
    const uint32_t sequence = manager_->nextSequence();
    // The record holds 16 bits: 0xFFFF still passes, while 0x10000 would be cut to 0 by the cast
    // below.
    if (sequence > 0xFFFF) {
        throw ::_kiv::proto::KivpException(CLAZZ, __LINE__, "Unexpected sequence for a text block.", 0);
    }
    // The adapter gets only the raw pointer, so this owner must live until the offer below has
    // ended.
    std::unique_ptr<::_kiv::driver::pwd::KivdPrintWorkingDirectoryText> text(
        ::_kiv::driver::pwd::KivdPrintWorkingDirectoryText::createInstance(static_cast<uint16_t>(sequence), path));
    ::_kiv::driver::text::kivdOfferUntilTaken(
        manager_, [&] { return adapter_->requestText(text.get()); }, [&] { adapter_->waitForRequestText(0); }, CLAZZ,
        __LINE__);
    // The shutdown must follow the text, or the block would be offered to a closed stream of
    // texts.
    if (manager_->supportsOperationModuleControl()) {
        adapter_->shutdownTextBlocks(true);
    }
    if (!manager_->finishModule(MODULE_, STATUS_FINISHED_, getState())) {
        adapter_->noFurtherRequests();
    }
    return STATUS_FINISHED_;
}

}  // namespace _kiv::driver::pwd::initiator
