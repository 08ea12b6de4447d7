#include "operations/listraw/responder/kivdr_listraw_manager.h"

#include <cstdio>
#include <mutex>
#include <string>

#include "foundation/rt/failure_detail.h"
#include "foundation/rt/shown_text.h"
#include "operations/listraw/session/kivd_listraw_session_adapters.h"
#include "operations/listraw/session/kivd_listraw_session_manager.h"
#include "protocol/session/records/kivd_document_root.h"

namespace _kiv::driver::listraw::responder {

namespace {
std::mutex PROGRAM_NAME_MUTEX;
std::string PROGRAM_NAME = "kiv-ls";
}  // namespace

void KivdrListRawOutputListenerImpl::setProgramName(const std::string& name) {
    std::lock_guard<std::mutex> lock(PROGRAM_NAME_MUTEX);
    PROGRAM_NAME = name;
}

std::string KivdrListRawOutputListenerImpl::programName() {
    std::lock_guard<std::mutex> lock(PROGRAM_NAME_MUTEX);
    return PROGRAM_NAME;
}

void KivdrListRawOutputListenerImpl::onStarted() { (void)puts("kiv-ls starts :"); }

void KivdrListRawOutputListenerImpl::onLineTextReceived(const std::string& text, bool lineBreak) {
    namespace text_forms = ::_kiv::driver::text;
    // The serving side's refusal of a path is a failure, not listing: standard output keeps the listing alone.
    std::string path;
    std::string cause;
    if (kivdListRawRefusalOf(text, path, cause)) {
        // ": cannot access 'PATH' : CAUSE.": the run's failure line names the last such path and
        // its cause after the program's name; each earlier one gets a line of the same form.
        ::_kiv::reason::FailureDetail detail;
        detail.reason = KivdrListRawManager::REASON_LISTING_FAILED_;
        detail.text = "cannot access";
        // Escaped as every other line names a file: a newline of the name starts no line.
        detail.name = ::luzo::_rt::shownText(path);
        detail.cause = ::luzo::_rt::shownText(cause);
        std::lock_guard<std::mutex> lock(refusalMutex_);
        if (refused_) {
            (void)std::fflush(stdout);
            (void)std::fprintf(stderr, "%s: %s \"%s\": %s\n", programName().c_str(), refusal_.text.c_str(),
                               refusal_.name.c_str(), refusal_.cause.c_str());
        }
        ::_kiv::reason::clearFailureDetail();
        ::_kiv::reason::noteFailureDetail(detail);
        refusal_ = detail;
        refused_ = true;
        return;
    }
    const std::string shown = text_forms::kivdTextStdoutIsTerminal() ? text_forms::kivdTextForTerminal(text) : text;
    if (lineBreak || queryCommand_) {
        (void)puts(shown.c_str());
    } else {
        (void)printf("%s", shown.c_str());
    }
}

void KivdrListRawOutputListenerImpl::onExitNotified(uint16_t exitCode) {
    (void)putchar('\n');
    (void)printf("ExitCode : %u\n", static_cast<unsigned>(exitCode));
}

void KivdrListRawManager::setup(session::KivdListRawSessionManager* sessionManager,
                                const ::_kiv::node::KivnProperties& nodeProperties,
                                ::_kiv::driver::KivdStringConverter* converter) {
    _setStringConverter(converter);
    properties_.setup(sessionManager, nodeProperties, converter);
    _setup(sessionManager, properties_, ::_kiv::driver::KivdDocumentRoot::DOC_ACC_READ);
    defaultOutputListener_.setQueryCommand(properties_.isQueryType());
}

}  // namespace _kiv::driver::listraw::responder
