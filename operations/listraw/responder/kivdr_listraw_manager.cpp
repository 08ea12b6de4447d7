#include "operations/listraw/responder/kivdr_listraw_manager.h"

#include <cstdio>

#include "operations/listraw/session/kivd_listraw_session_adapters.h"
#include "operations/listraw/session/kivd_listraw_session_manager.h"
#include "protocol/session/records/kivd_document_root.h"

namespace _kiv::driver::listraw::responder {


void KivdrListRawOutputListenerImpl::onStarted() { (void)puts("kiv-ls starts :"); }

void KivdrListRawOutputListenerImpl::onLineTextReceived(const std::string& text, bool lineBreak) {
    namespace text_forms = ::_kiv::driver::text;
    // The serving side's refusal of a path is a failure, not listing: standard output keeps the listing alone.
    if (text.rfind(KIVD_LISTRAW_REFUSAL, 0) == 0) {
        const std::string shown = text_forms::kivdTextForTerminal(text);
        (void)std::fflush(stdout);
        (void)std::fprintf(stderr, "%s\n", shown.c_str());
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
