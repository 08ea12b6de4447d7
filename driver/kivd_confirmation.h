#pragma once

#include <memory>
#include <typeinfo>

#include "foundation/rt/exceptions.h"
#include "foundation/util/interaction/interaction_exceptions.h"
#include "foundation/util/interaction/luzo_interactive_event.h"

namespace _kiv::driver {

// The hand-over every single-operation confirmation handler does: only exactly `Event` is
// taken (LuzoIllegalArgumentException otherwise), and only exactly `Response` or null comes
// back (LuzoInteractionException otherwise). `perform` makes the answer.
template <class Event, class Response, class Perform>
::luzo::util::interaction::LuzoInteractiveEventResponse* kivdCreateConfirmation(
    const ::luzo::util::interaction::LuzoInteractiveEvent& event, Perform perform, const char* clazz) {
    if (typeid(event) != typeid(Event)) {
        throw ::luzo::_rt::LuzoIllegalArgumentException(clazz, __LINE__);
    }
    std::unique_ptr<::luzo::util::interaction::LuzoInteractiveEventResponse> answer(
        perform(static_cast<const Event&>(event)));
    if (!answer) {
        return nullptr;
    }
    const ::luzo::util::interaction::LuzoInteractiveEventResponse& given = *answer;
    if (typeid(given) != typeid(Response)) {
        throw ::luzo::util::interaction::LuzoInteractionException(clazz, __LINE__);
    }
    return answer.release();
}

}  // namespace _kiv::driver
