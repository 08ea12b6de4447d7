/*
 * Exercises the typed event handler through one test handler whose answer is picked at
 * construction: the right response, none, or one of the wrong class. createPerform checks the
 * event's class, calls perform and then checks the answer's class, and the call counter shows
 * whether perform was reached.
 */
#include "foundation/util/interaction/luzo_interactive_event.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

using namespace luzo::util::interaction;

class NameEvent : public LuzoInputEvent {};
class OtherInputEvent : public LuzoInputEvent {};

class NameResponse : public LuzoInputEventResponse {
public:
    explicit NameResponse(std::string value) : value_(std::move(value)) {}
    std::string getValue() const override { return value_; }

private:
    std::string value_;
};

class YesResponse : public LuzoConfirmationEventResponse {
public:
    bool getValue() const override { return true; }
};

enum class Answer { Name, Nothing, WrongClass };

class NameHandler : public LuzoTypedInteractiveEventHandler<NameEvent, NameResponse> {
public:
    explicit NameHandler(Answer answer) : answer_(answer) {}
    int calls = 0;

protected:
    LuzoInteractiveEventResponse* perform(const NameEvent&) override {
        ++calls;
        switch (answer_) {
            case Answer::Name:
                return new NameResponse("alice");
            case Answer::Nothing:
                return nullptr;
            case Answer::WrongClass:
                return new YesResponse();
        }
        // Reached only if answer_ holds a value outside the three enumerators.
        return nullptr;
    }

private:
    Answer answer_;
};

TEST(LuzoInteractiveEventHandlerTest, AnswersOnlyItsOwnEventWithItsOwnResponse) {
    NameEvent event;
    NameHandler answering(Answer::Name);
    // createPerform hands over a new object, so the test has to own it.
    std::unique_ptr<LuzoInteractiveEventResponse> response(answering.createPerform(event));
    auto* name = dynamic_cast<NameResponse*>(response.get());
    ASSERT_NE(name, nullptr);
    EXPECT_EQ(name->getValue(), "alice");

    NameHandler silent(Answer::Nothing);
    EXPECT_EQ(silent.createPerform(event), nullptr);
    // One call shows that the null came from perform and not from an event turned away earlier.
    EXPECT_EQ(silent.calls, 1);

    NameHandler confused(Answer::WrongClass);
    // The YesResponse is deleted by createPerform's unique_ptr as the exception leaves, so nothing
    // is left to free here.
    EXPECT_THROW(confused.createPerform(event), LuzoInteractionException);

    // Another event class, even a sibling of the same kind, is refused before any answer is made.
    OtherInputEvent other;
    LuzoInteractiveEvent root;
    NameHandler strict(Answer::Name);
    EXPECT_THROW(strict.createPerform(other), luzo::_rt::LuzoIllegalArgumentException);
    EXPECT_THROW(strict.createPerform(root), luzo::_rt::LuzoIllegalArgumentException);
    EXPECT_EQ(strict.calls, 0);
}

}  // namespace
