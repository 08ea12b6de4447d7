#include "operations/rename/interaction/kivdr_rename_confirmation.h"

#include <new>

#include "driver/kivd_confirmation.h"
#include "driver/kivd_terminal_prompt.h"
#include "foundation/rt/exceptions.h"
#include "runtime/kiv_file.h"

namespace _kiv::driver::rename::interaction {

using ::luzo::util::interaction::LuzoInteractiveEvent;
using ::luzo::util::interaction::LuzoInteractiveEventResponse;

KivdrRenameConfirmationEventResponse* KivdrRenameConfirmationEventResponse::createInstance(bool value) {
    auto* response = new (std::nothrow) KivdrRenameConfirmationEventResponse(value);
    if (response == nullptr) {
        throw ::luzo::_rt::LuzoStdException(CLAZZ, __LINE__, std::bad_alloc());
    }
    return response;
}

LuzoInteractiveEventResponse* KivdrRenameConfirmationEventHandler::createPerform(const LuzoInteractiveEvent& event) {
    return ::_kiv::driver::kivdCreateConfirmation<KivdrRenameConfirmationEvent, KivdrRenameConfirmationEventResponse>(
        event, [this](const KivdrRenameConfirmationEvent& given) { return _createPerform(given); }, CLAZZ);
}

std::string KivdrRenameConfirmationEventDefaultHandler::promptOf(const KivdrRenameConfirmationEvent& event) {
    std::string target = event.getDestinationPath();
    if (event.isDestinationAsDirectory()) {
        ::_kiv::_rt::KivFile source {event.getSourcePath()};
        ::_kiv::_rt::KivFile joined {event.getDestinationPath(), source.getName()};
        target = joined.getPath();
    }
    std::string prompt;
    try {
        prompt.append("Overwrite ").append("file : ").append(target).append(" ? [yes/no] ");
    } catch (const std::bad_alloc& e) {
        throw ::luzo::_rt::LuzoStdException(CLAZZ, __LINE__, e);
    }
    return prompt;
}

LuzoInteractiveEventResponse* KivdrRenameConfirmationEventDefaultHandler::_createPerform(
    const KivdrRenameConfirmationEvent& event) {
    if (!event.renameToExists()) {
        return nullptr;
    }
    char answer[::_kiv::driver::KivdTerminalPrompt::ANSWER_BUFFER_SIZE];
    ::_kiv::driver::KivdTerminalPrompt::ask(promptOf(event), answer);
    return KivdrRenameConfirmationEventResponse::createInstance(::_kiv::driver::KivdTerminalPrompt::isYes(answer));
}

}  // namespace _kiv::driver::rename::interaction
