#include "library/mod/kiv_interaction_handler_apis.h"

#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

#include "foundation/log/luzo_log.h"
#include "foundation/rt/exceptions.h"
#include "security/interaction/kivp_question_events.h"
#include "transfer/kivdt_interaction_events.h"

namespace {

namespace dti = ::_kiv::driver::transfer::interaction;
namespace pi = ::_kiv::proto::interaction;
using ::luzo::util::interaction::LuzoInteractiveEventResponse;
using namespace ::kiv::_mod;

// The INFO lines written while it lives; other levels are counted apart.
class InfoLines {
public:
    InfoLines() {
        std::lock_guard<std::mutex> lock(mutex());
        info().clear();
        others() = 0;
        static const LUZOLogging table = {&other, &other, &other, &record, &other, &other, &other, &other, &other};
        LUZOLogSetCallbackLogging(&table);
        LUZOLogSetLevel(LUZO_LOG_LEVEL_TRACE);
    }
    std::vector<std::string> lines() const {
        std::lock_guard<std::mutex> lock(mutex());
        return info();
    }
    int otherLevels() const {
        std::lock_guard<std::mutex> lock(mutex());
        return others();
    }

private:
    static void record(const char*, intptr_t, int32_t, const char* message, uint8_t) {
        std::lock_guard<std::mutex> lock(mutex());
        info().emplace_back(message != nullptr ? message : "");
    }
    static void other(const char*, intptr_t, int32_t, const char*, uint8_t) {
        std::lock_guard<std::mutex> lock(mutex());
        ++others();
    }
    static std::mutex& mutex() {
        static std::mutex m;
        return m;
    }
    static std::vector<std::string>& info() {
        static std::vector<std::string> v;
        return v;
    }
    static int& others() {
        static int n = 0;
        return n;
    }
};

enum class Throw { NOTHING, STANDARD, ENGINE, INT };

void raise(Throw kind) {
    switch (kind) {
        case Throw::NOTHING:
            return;
        case Throw::STANDARD:
            throw std::runtime_error("boom");
        case Throw::ENGINE:
            throw ::luzo::_rt::LuzoIllegalArgumentException("test::Handler", 7, "bad");
        case Throw::INT:
            throw 42;
    }
}

tm timeOf(int year, int day) {
    tm time {};
    time.tm_year = year;
    time.tm_mday = day;
    time.tm_gmtoff = 3600;
    return time;
}

// Answers the transfer questions as set up and keeps what it was asked.
template <class Base>
class TransferHandler : public Base {
public:
    bool overwriteSupported = true;
    bool filterSupported = true;
    bool answer = true;
    bool setToAll = false;
    Throw thrown = Throw::NOTHING;
    std::string asked;

    bool isOverwriteConfirmationSupported() override { return overwriteSupported; }
    bool confirmOverwrite(const std::string& path, const std::string& sourcePath, int64_t sourceSize,
                          const tm* sourceModified, const std::string& destinationPath, int64_t destinationSize,
                          const tm* destinationModified, bool* toAll) override {
        asked = path + "|" + sourcePath + "|" + std::to_string(sourceSize) + "|" +
                std::to_string(sourceModified->tm_year) + "|" + destinationPath + "|" +
                std::to_string(destinationSize) + "|" + std::to_string(destinationModified->tm_year) + "|" +
                std::to_string(*toAll);
        raise(thrown);
        *toAll = setToAll;
        return answer;
    }
    bool isFileFilterSupported() override { return filterSupported; }
    bool filterFile(uint32_t sourceInfo, uint32_t sourceIndex, const std::string& sourcePath, int64_t sourceSize,
                    const tm* sourceModified, uint32_t destinationInfo, const std::string& destinationPath,
                    int64_t destinationSize, const tm* destinationModified) override {
        asked = std::to_string(sourceInfo) + "|" + std::to_string(sourceIndex) + "|" + sourcePath + "|" +
                std::to_string(sourceSize) + "|" + std::to_string(sourceModified->tm_mday) + "|" +
                std::to_string(destinationInfo) + "|" + destinationPath + "|" + std::to_string(destinationSize) +
                "|" + std::to_string(destinationModified->tm_mday);
        raise(thrown);
        return answer;
    }
};

using InitiatorHandler = TransferHandler<::kiv::interaction::KivTransferInitiatorInteractionHandler>;
using ResponderHandler = TransferHandler<::kiv::interaction::KivTransferResponderInteractionHandler>;

dti::KivdtOverwriteConfirmationEvent overwriteEvent() {
    dti::KivdtOverwriteConfirmationEvent event;
    event.setPath("f");
    event.setSourcePath("/src/f");
    event.setSourceSize(10);
    const tm source = timeOf(120, 1);
    event.setSourceDateAndTimeModified(&source);
    event.setDestinationPath("/dst/f");
    event.setDestinationSize(20);
    const tm destination = timeOf(121, 2);
    event.setDestinationDateAndTimeModified(&destination);
    return event;
}

dti::KivdTransferFileFilterEvent filterEvent() {
    dti::KivdTransferFileFilterEvent event;
    event.setSourceInfo(true, false, false, true);
    event.setSourceIndex(2);
    event.setSourcePath("/src/g");
    event.setSourceSize(30);
    const tm source = timeOf(100, 3);
    event.setSourceDateAndTimeModified(&source);
    event.setDestinationInfo(false, true, false, true);
    event.setDestinationPath("/dst/g");
    event.setDestinationSize(40);
    const tm destination = timeOf(100, 4);
    event.setDestinationDateAndTimeModified(&destination);
    return event;
}

template <class Response>
std::unique_ptr<Response> answerOf(LuzoInteractiveEventResponse* response) {
    std::unique_ptr<LuzoInteractiveEventResponse> owned(response);
    auto* typed = dynamic_cast<Response*>(owned.get());
    if (typed != nullptr) {
        owned.release();
    }
    return std::unique_ptr<Response>(typed);
}

const char* const OVERWRITE_LINE =
    "Returning no response on request of confirmation on overwriting file because of an user thrown exception. ";
const char* const FILTER_LINE =
    "Returning no response on request of file filtering because of an user thrown exception. ";

template <class Adapter, class Handler>
void checkOverwrite() {
    const dti::KivdtOverwriteConfirmationEvent event = overwriteEvent();
    struct Row {
        bool answer;
        bool setToAll;
    };
    for (const Row row : {Row {true, true}, Row {false, false}, Row {false, true}}) {
        Handler handler;
        handler.answer = row.answer;
        handler.setToAll = row.setToAll;
        std::unique_ptr<Adapter> adapter(Adapter::createInstance(&handler));
        auto response = answerOf<dti::KivdtOverwriteConfirmationEventResponse>(adapter->createPerform(event));
        ASSERT_NE(response, nullptr);
        EXPECT_EQ(response->getValue(), row.answer);
        EXPECT_EQ(response->getToAll(), row.setToAll);
        EXPECT_EQ(handler.asked, "f|/src/f|10|120|/dst/f|20|121|0");
    }

    for (Throw kind : {Throw::STANDARD, Throw::ENGINE}) {
        InfoLines log;
        Handler handler;
        handler.thrown = kind;
        std::unique_ptr<Adapter> adapter(Adapter::createInstance(&handler));
        EXPECT_EQ(adapter->createPerform(event), nullptr);
        const auto lines = log.lines();
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_EQ(lines[0].rfind(OVERWRITE_LINE, 0), 0u) << lines[0];
        EXPECT_NE(lines[0].find(kind == Throw::STANDARD ? "boom" : "bad"), std::string::npos) << lines[0];
    }

    Handler throwsInt;
    throwsInt.thrown = Throw::INT;
    std::unique_ptr<Adapter> adapter(Adapter::createInstance(&throwsInt));
    EXPECT_THROW(adapter->createPerform(event), int);

    Handler refuses;
    refuses.overwriteSupported = false;
    std::unique_ptr<Adapter> refusing(Adapter::createInstance(&refuses));
    try {
        refusing->createPerform(event);
        ADD_FAILURE() << "a refused support question answered";
    } catch (const ::luzo::_rt::LuzoIllegalStateException& e) {
        EXPECT_EQ(e.getClazzName(), Adapter::CLAZZ);
    }
    EXPECT_EQ(refuses.asked, "");

    std::unique_ptr<Adapter> none(Adapter::createInstance(nullptr));
    EXPECT_EQ(none->createPerform(event), nullptr);
}

TEST(KivOverwriteConfirmationEventAPIHandlerTest, AnswersThroughThePublicHandlerOfEachSide) {
    checkOverwrite<KivdtiOverwriteConfirmationEventAPIHandler, InitiatorHandler>();
    checkOverwrite<KivdtrOverwriteConfirmationEventAPIHandler, ResponderHandler>();
}

template <class Adapter, class Handler>
void checkFilter() {
    const dti::KivdTransferFileFilterEvent event = filterEvent();
    for (bool answer : {true, false}) {
        Handler handler;
        handler.answer = answer;
        std::unique_ptr<Adapter> adapter(Adapter::createInstance(&handler));
        auto response = answerOf<dti::KivdTransferFileFilterEventResponse>(adapter->createPerform(event));
        ASSERT_NE(response, nullptr);
        EXPECT_EQ(response->getValue(), answer);
        // The information words as the engine packs them: file, exists; directory, exists.
        EXPECT_EQ(handler.asked, std::to_string(0x1000001) + "|2|/src/g|30|3|" + std::to_string(0x2000001) +
                                     "|/dst/g|40|4");
    }

    InfoLines log;
    Handler throws;
    throws.thrown = Throw::STANDARD;
    std::unique_ptr<Adapter> adapter(Adapter::createInstance(&throws));
    EXPECT_EQ(adapter->createPerform(event), nullptr);
    ASSERT_EQ(log.lines().size(), 1u);
    EXPECT_EQ(log.lines()[0], std::string(FILTER_LINE) + "boom");

    Handler throwsInt;
    throwsInt.thrown = Throw::INT;
    std::unique_ptr<Adapter> intAdapter(Adapter::createInstance(&throwsInt));
    EXPECT_THROW(intAdapter->createPerform(event), int);

    Handler refuses;
    refuses.filterSupported = false;
    std::unique_ptr<Adapter> refusing(Adapter::createInstance(&refuses));
    EXPECT_THROW(refusing->createPerform(event), ::luzo::_rt::LuzoIllegalStateException);

    std::unique_ptr<Adapter> none(Adapter::createInstance(nullptr));
    EXPECT_EQ(none->createPerform(event), nullptr);
}

TEST(KivTransferFileFilterEventHandlerAPITest, AnswersThroughThePublicHandlerOfEachSide) {
    checkFilter<KivdiTransferFileFilterEventHandlerAPI, InitiatorHandler>();
    checkFilter<KivdrTransferFileFilterEventHandlerAPI, ResponderHandler>();
}

class SecurityHandler : public ::kiv::interaction::KivSecurityInteractionHandler {
public:
    std::string username = "alice";
    std::string passphrase = "s3cret";
    bool trust = true;
    Throw thrown = Throw::NOTHING;
    std::string asked;
    std::string notes;

    std::string inputUsername(const std::string& hostname, std::string& note) override {
        asked = hostname;
        notes += note;
        note = "left by the handler";
        raise(thrown);
        return username;
    }
    std::string inputPassphrase(const std::string& hostname, const std::string& user, const std::string& prompt,
                                const std::string& prePrompt, std::string& note) override {
        asked = hostname + "|" + user + "|" + prompt + "|" + prePrompt;
        notes += note;
        raise(thrown);
        return passphrase;
    }
    bool confirmKnownHostsKey(const std::string& hostname, const std::string& algorithm,
                              const std::string& fingerPrint, bool newUnknownHostKey, bool hitAlternative,
                              std::string& note) override {
        asked = hostname + "|" + algorithm + "|" + fingerPrint + "|" + std::to_string(newUnknownHostKey) + "|" +
                std::to_string(hitAlternative);
        notes += note;
        raise(thrown);
        return trust;
    }
};

pi::KivpUsernameInputEvent usernameEvent() {
    pi::KivpUsernameInputEvent event;
    event.setHostname("h");
    return event;
}

pi::KivpPassphraseInputEvent passphraseEvent() {
    pi::KivpPassphraseInputEvent event;
    event.setHostname("h");
    event.setUsername("alice");
    event.setPromptMessage("Password: ");
    event.setPrePromptMessage("alice@h");
    return event;
}

pi::KivpKnownHostsKeyConfirmationEvent knownHostsEvent() {
    pi::KivpKnownHostsKeyConfirmationEvent event;
    event.setHostname("h");
    event.setFingerPrintAlgorithm("SHA256");
    event.setFingerPrint("abc");
    event.setNewUnknownHostKey(true);
    event.setHitAlternativeKnownHostKey(false);
    return event;
}

TEST(KivpSecurityEventAPIHandlersTest, AnswersCarryTheHandlersTextsAndEmptyTextsStillAnswer) {
    for (const std::string& text : {std::string("alice"), std::string()}) {
        SecurityHandler handler;
        handler.username = text;
        handler.passphrase = text;
        std::unique_ptr<KivpUsernameInputEventAPIHandler> user(KivpUsernameInputEventAPIHandler::createInstance(&handler));
        auto name = answerOf<pi::KivpUsernameInputEventResponse>(user->createPerform(usernameEvent()));
        ASSERT_NE(name, nullptr);
        EXPECT_EQ(name->getValue(), text);
        EXPECT_EQ(handler.asked, "h");

        std::unique_ptr<KivpPassphraseInputEventAPIHandler> pass(
            KivpPassphraseInputEventAPIHandler::createInstance(&handler));
        auto phrase = answerOf<pi::KivpPassphraseInputEventResponse>(pass->createPerform(passphraseEvent()));
        ASSERT_NE(phrase, nullptr);
        EXPECT_EQ(phrase->getValue(), text);
        EXPECT_EQ(handler.asked, "h|alice|Password: |alice@h");
        EXPECT_EQ(handler.notes, "");
    }

    for (bool trust : {true, false}) {
        SecurityHandler handler;
        handler.trust = trust;
        std::unique_ptr<KivpKnownHostsKeyConfirmationEventAPIHandler> key(
            KivpKnownHostsKeyConfirmationEventAPIHandler::createInstance(&handler));
        auto answer =
            answerOf<pi::KivpKnownHostsKeyConfirmationEventResponse>(key->createPerform(knownHostsEvent()));
        ASSERT_NE(answer, nullptr);
        EXPECT_EQ(answer->getValue(), trust);
        EXPECT_EQ(handler.asked, "h|SHA256|abc|1|0");
    }
}

TEST(KivpSecurityEventAPIHandlersTest, NoHandlerOrAThrowingOneGivesNoResponse) {
    std::unique_ptr<KivpUsernameInputEventAPIHandler> user(KivpUsernameInputEventAPIHandler::createInstance(nullptr));
    std::unique_ptr<KivpPassphraseInputEventAPIHandler> pass(
        KivpPassphraseInputEventAPIHandler::createInstance(nullptr));
    std::unique_ptr<KivpKnownHostsKeyConfirmationEventAPIHandler> key(
        KivpKnownHostsKeyConfirmationEventAPIHandler::createInstance(nullptr));
    EXPECT_EQ(user->createPerform(usernameEvent()), nullptr);
    EXPECT_EQ(pass->createPerform(passphraseEvent()), nullptr);
    EXPECT_EQ(key->createPerform(knownHostsEvent()), nullptr);

    InfoLines log;
    SecurityHandler handler;
    handler.thrown = Throw::STANDARD;
    std::unique_ptr<KivpUsernameInputEventAPIHandler> throwingUser(
        KivpUsernameInputEventAPIHandler::createInstance(&handler));
    std::unique_ptr<KivpPassphraseInputEventAPIHandler> throwingPass(
        KivpPassphraseInputEventAPIHandler::createInstance(&handler));
    std::unique_ptr<KivpKnownHostsKeyConfirmationEventAPIHandler> throwingKey(
        KivpKnownHostsKeyConfirmationEventAPIHandler::createInstance(&handler));
    EXPECT_EQ(throwingUser->createPerform(usernameEvent()), nullptr);
    EXPECT_EQ(throwingPass->createPerform(passphraseEvent()), nullptr);
    EXPECT_EQ(throwingKey->createPerform(knownHostsEvent()), nullptr);
    EXPECT_EQ(log.lines(),
              (std::vector<std::string> {
                  "Returning no response on request of user name because of an user thrown exception. boom",
                  "Returning no response on request of pass phrase because of an user thrown exception. boom",
                  "Returning no response on request of unknown server key because of an user thrown exception. boom"}));

    handler.thrown = Throw::INT;
    EXPECT_THROW(throwingKey->createPerform(knownHostsEvent()), int);
}

TEST(KivpSecurityHandlerTest, OwnsThreeAdaptersAroundOneHandler) {
    SecurityHandler handler;
    handler.trust = false;
    std::unique_ptr<KivpSecurityHandler> security(KivpSecurityHandler::createInstance(&handler));
    ASSERT_NE(security->getKnownHostsKeyConfirmationEventHandler(), nullptr);
    ASSERT_NE(security->getPassphraseInputEventHandler(), nullptr);
    ASSERT_NE(security->getUsernameInputEventHandler(), nullptr);
    auto name = answerOf<pi::KivpUsernameInputEventResponse>(
        security->getUsernameInputEventHandler()->createPerform(usernameEvent()));
    ASSERT_NE(name, nullptr);
    EXPECT_EQ(name->getValue(), "alice");
    auto answer = answerOf<pi::KivpKnownHostsKeyConfirmationEventResponse>(
        security->getKnownHostsKeyConfirmationEventHandler()->createPerform(knownHostsEvent()));
    ASSERT_NE(answer, nullptr);
    EXPECT_FALSE(answer->getValue());

    std::unique_ptr<KivpSecurityHandler> none(KivpSecurityHandler::createInstance(nullptr));
    EXPECT_EQ(none->getPassphraseInputEventHandler()->createPerform(passphraseEvent()), nullptr);
}

}  // namespace
