/*
 * Asks the user whether an existing link name may be replaced and turns the typed line into a
 * response object. The base handler checks types through a shared helper and then calls the
 * virtual _createPerform; the default handler builds the prompt there and reads the terminal.
 */
#include "operations/link/interaction/kivdr_link_confirmation.h"

#include <memory>
#include <new>
#include <typeinfo>

#include "driver/kivd_confirmation.h"
#include "driver/kivd_terminal_prompt.h"
#include "foundation/rt/exceptions.h"
#include "foundation/util/interaction/interaction_exceptions.h"
#include "runtime/kiv_file.h"

namespace _kiv::driver::link::interaction {

using ::luzo::util::interaction::LuzoInteractiveEvent;
using ::luzo::util::interaction::LuzoInteractiveEventResponse;

KivdrLinkConfirmationEventResponse* KivdrLinkConfirmationEventResponse::createInstance(bool value) {
    // The non-throwing new lets a failed allocation surface as LuzoStdException with this class
    // and line, not as a bare std::bad_alloc.
    auto* response = new (std::nothrow) KivdrLinkConfirmationEventResponse(value);
    if (response == nullptr) {
        throw ::luzo::_rt::LuzoStdException(CLAZZ, __LINE__, std::bad_alloc());
    }
    return response;
}

LuzoInteractiveEventResponse* KivdrLinkConfirmationEventHandler::createPerform(const LuzoInteractiveEvent& event) {
    return ::_kiv::driver::kivdCreateConfirmation<KivdrLinkConfirmationEvent, KivdrLinkConfirmationEventResponse>(
        event, [this](const KivdrLinkConfirmationEvent& given) { return _createPerform(given); }, CLAZZ);
}

std::string KivdrLinkConfirmationEventDefaultHandler::_getLinkTo(const KivdrLinkConfirmationEvent& event) {
    // With destination /srv/links and source docs/a.txt, the directory case gives
    // /srv/links/a.txt; otherwise the destination is itself the link name.
    if (!event.isDestinationAsDirectory()) {
        return event.getDestinationPath();
    }
    ::_kiv::_rt::KivFile source {event.getSourcePath()};
    ::_kiv::_rt::KivFile link {event.getDestinationPath(), source.getName()};
    return link.getPath();
}

LuzoInteractiveEventResponse* KivdrLinkConfirmationEventDefaultHandler::_createPerform(
    const KivdrLinkConfirmationEvent& event) {
    // Null means that nothing was asked, which differs from a response holding false.
    if (!event.isLinkToExists()) {
        return nullptr;
    }
    std::string prompt;
    // Building the prompt, including the path, allocates memory, so it is all done inside the try.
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
