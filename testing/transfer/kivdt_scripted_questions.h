#pragma once

// Overwrite and file-filter handlers that answer from a script and keep the questions they were
// asked, for the tests of both transfer managers.

#include <string>
#include <vector>

#include "transfer/kivdt_interaction_events.h"
#include "transfer/kivdt_interaction_handlers.h"

namespace kiv_testing {

namespace kivdt_interaction = ::_kiv::driver::transfer::interaction;

// Answers each overwrite question from a script (value, to all), or with none when the script is
// empty, and keeps the questions.
class ScriptedOverwrite : public kivdt_interaction::KivdtOverwriteConfirmationEventHandler {
public:
    struct Answer {
        bool value;
        bool toAll;
    };
    std::vector<Answer> script;
    std::vector<std::string> asked;

protected:
    luzo::util::interaction::LuzoConfirmationEventResponse* _createPerform(
        const kivdt_interaction::KivdtOverwriteConfirmationEvent& event) override {
        asked.push_back(event.getPath() + " " + event.getSourcePath() + " " + std::to_string(event.getSourceSize()) +
                        " " + event.getDestinationPath() + " " + std::to_string(event.getDestinationSize()) + " " +
                        (event.isInitiator() ? "tx" : "rx"));
        if (script.empty()) {
            return nullptr;
        }
        Answer answer = script.front();
        script.erase(script.begin());
        return kivdt_interaction::KivdtOverwriteConfirmationEventResponse::createInstance(answer.value,
                                                                                    answer.toAll);
    }
};

// Answers each file-filter question with answer, or with none, and keeps the questions.
class ScriptedFilter : public kivdt_interaction::KivdTransferFileFilterEventHandler {
public:
    bool answer = true;
    bool none = false;
    std::vector<std::string> asked;

protected:
    luzo::util::interaction::LuzoConfirmationEventResponse* _createPerform(
        const kivdt_interaction::KivdTransferFileFilterEvent& event) override {
        asked.push_back(std::to_string(event.getSourceInfo()) + " " + std::to_string(event.getSourceIndex()) + " " +
                        event.getSourcePath() + " " + std::to_string(event.getSourceSize()) + " " +
                        std::to_string(event.getDestinationInfo()) + " " + event.getDestinationPath() + " " +
                        std::to_string(event.getDestinationSize()));
        return none ? nullptr : kivdt_interaction::KivdTransferFileFilterEventResponse::createInstance(answer);
    }
};

}  // namespace kiv_testing
