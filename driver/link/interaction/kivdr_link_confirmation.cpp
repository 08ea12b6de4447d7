#include "driver/link/interaction/kivdr_link_confirmation.h"

#include <memory>
#include <new>
#include <typeinfo>

#include "driver/kivd_terminal_prompt.h"
#include "foundation/rt/exceptions.h"
#include "foundation/util/interaction/interaction_exceptions.h"
#include "runtime/kiv_file.h"

namespace _kiv::driver::link::interaction {

using ::luzo::util::interaction::LuzoInteractiveEvent;
using ::luzo::util::interaction::LuzoInteractiveEventResponse;

KivdrLinkConfirmationEventResponse* KivdrLinkConfirmationEventResponse::createInstance(bool value) {
    auto* response = new (std::nothrow) KivdrLinkConfirmationEventResponse(value);
    if (response == nullptr) {
        throw ::luzo::_rt::LuzoStdException(CLAZZ, __LINE__, std::bad_alloc());
    }
    return response;
}

LuzoInteractiveEventResponse* KivdrLinkConfirmationEventHandler::createPerform(const LuzoInteractiveEvent& event) {
    if (typeid(event) != typeid(KivdrLinkConfirmationEvent)) {
        throw ::luzo::_rt::LuzoIllegalArgumentException(CLAZZ, __LINE__);
    }
    std::unique_ptr<LuzoInteractiveEventResponse> answer(
        _createPerform(static_cast<const KivdrLinkConfirmationEvent&>(event)));
    if (!answer) {
        return nullptr;
    }
    const LuzoInteractiveEventResponse& given = *answer;
    if (typeid(given) != typeid(KivdrLinkConfirmationEventResponse)) {
        throw ::luzo::util::interaction::LuzoInteractionException(CLAZZ, __LINE__);
    }
    return answer.release();
}

std::string KivdrLinkConfirmationEventDefaultHandler::_getLinkTo(const KivdrLinkConfirmationEvent& event) {
    if (!event.isDestinationAsDirectory()) {
        return event.getDestinationPath();
    }
    ::_kiv::_rt::KivFile source {event.getSourcePath()};
    ::_kiv::_rt::KivFile link {event.getDestinationPath(), source.getName()};
    return link.getPath();
}

LuzoInteractiveEventResponse* KivdrLinkConfirmationEventDefaultHandler::_createPerform(
    const KivdrLinkConfirmationEvent& event) {
    if (!event.isLinkToExists()) {
        return nullptr;
    }
    std::string prompt;
    try {
        prompt.append("Replace ").append("file as link : ").append(_getLinkTo(event)).append(" ? [yes/no] ");
    } catch (const std::bad_alloc& e) {
        throw ::luzo::_rt::LuzoStdException(CLAZZ, __LINE__, e);
    }
    char answer[::_kiv::driver::KivdTerminalPrompt::ANSWER_BUFFER_SIZE];
    ::_kiv::driver::KivdTerminalPrompt::ask(prompt, answer);
    return KivdrLinkConfirmationEventResponse::createInstance(::_kiv::driver::KivdTerminalPrompt::isYes(answer));
}

}  // namespace _kiv::driver::link::interaction
