#pragma once

#include <memory>
#include <string>
#include <typeinfo>

#include "foundation/rt/exceptions.h"
#include "foundation/util/interaction/interaction_exceptions.h"

namespace luzo::util::interaction {

// What the engine asks or tells whoever drives it. The kinds below carry no data; concrete
// events live with the subsystem that raises them.
class LuzoInteractiveEvent {
public:
    virtual ~LuzoInteractiveEvent() = default;
};

// A text is asked.
class LuzoInputEvent : public LuzoInteractiveEvent {};

// A yes or no is asked.
class LuzoConfirmationEvent : public LuzoInteractiveEvent {};

// Nothing is asked; the event only tells.
class LuzoNotificationEvent : public LuzoInteractiveEvent {};

class LuzoInteractiveEventResponse {
public:
    virtual ~LuzoInteractiveEventResponse() = default;
};

class LuzoInputEventResponse : public LuzoInteractiveEventResponse {
public:
    virtual std::string getValue() const = 0;
};

class LuzoConfirmationEventResponse : public LuzoInteractiveEventResponse {
public:
    // True for yes.
    virtual bool getValue() const = 0;
};

class LuzoInteractiveEventHandler {
public:
    virtual ~LuzoInteractiveEventHandler() = default;
    // A new response that the caller reads and deletes, or null when there is no answer.
    virtual LuzoInteractiveEventResponse* createPerform(const LuzoInteractiveEvent& event) = 0;
};

// The contract every concrete handler keeps: it takes exactly the event class Event, answers
// through perform(), passes a null answer on as null and refuses an answer of any class but
// Response.
template <class Event, class Response>
class LuzoTypedInteractiveEventHandler : public LuzoInteractiveEventHandler {
public:
    LuzoInteractiveEventResponse* createPerform(const LuzoInteractiveEvent& event) override {
        if (typeid(event) != typeid(Event)) {
            throw ::luzo::_rt::LuzoIllegalArgumentException(CLAZZ, __LINE__, "The event is not of the handled class.");
        }
        std::unique_ptr<LuzoInteractiveEventResponse> answer(perform(static_cast<const Event&>(event)));
        if (!answer) {
            return nullptr;
        }
        const LuzoInteractiveEventResponse& given = *answer;
        if (typeid(given) != typeid(Response)) {
            throw LuzoInteractionException(CLAZZ, __LINE__, "The answer is not of the expected response class.");
        }
        return answer.release();
    }

protected:
    // The typed answer; null when there is none.
    virtual LuzoInteractiveEventResponse* perform(const Event& event) = 0;

private:
    static constexpr const char* CLAZZ = "luzo::util::interaction::LuzoTypedInteractiveEventHandler";
};

}  // namespace luzo::util::interaction
