#pragma once

#include "foundation/util/interaction/luzo_interactive_event.h"
#include "transfer/kivdt_interaction_events.h"

namespace _kiv::driver::transfer::interaction {

// Answer the overwrite question. createPerform takes exactly KivdtOverwriteConfirmationEvent
// (LuzoIllegalArgumentException otherwise) and hands back exactly a
// KivdtOverwriteConfirmationEventResponse (LuzoInteractionException otherwise), or null for no
// answer; the caller owns the response.
class KivdtOverwriteConfirmationEventHandler : public ::luzo::util::interaction::LuzoInteractiveEventHandler {
public:
    static constexpr const char* CLAZZ =
        "_kiv::driver::transfer::interaction::KivdtOverwriteConfirmationEventHandler";

    ~KivdtOverwriteConfirmationEventHandler() override = default;
    ::luzo::util::interaction::LuzoInteractiveEventResponse* createPerform(
        const ::luzo::util::interaction::LuzoInteractiveEvent& event) override;

protected:
    virtual ::luzo::util::interaction::LuzoConfirmationEventResponse* _createPerform(
        const KivdtOverwriteConfirmationEvent& event) = 0;
};

// Answer the file-filter question, with the same exact-class rules.
class KivdTransferFileFilterEventHandler : public ::luzo::util::interaction::LuzoInteractiveEventHandler {
public:
    static constexpr const char* CLAZZ = "_kiv::driver::transfer::interaction::KivdTransferFileFilterEventHandler";

    ~KivdTransferFileFilterEventHandler() override = default;
    ::luzo::util::interaction::LuzoInteractiveEventResponse* createPerform(
        const ::luzo::util::interaction::LuzoInteractiveEvent& event) override;

protected:
    virtual ::luzo::util::interaction::LuzoConfirmationEventResponse* _createPerform(
        const KivdTransferFileFilterEvent& event) = 0;
};

// The terminal prompt "Overwrite a file of PATH ? : [yes/no] ": an answer beginning with y or Y
// overwrites, anything else (an empty line, the end of input) refuses. The whole answer line is
// read, so nothing of a long answer reaches the next question. Never answers for all.
class KivdtOverwriteConfirmationEventDefaultHandler : public KivdtOverwriteConfirmationEventHandler {
public:
    static constexpr const char* CLAZZ =
        "_kiv::driver::transfer::interaction::KivdtOverwriteConfirmationEventDefaultHandler";

    ~KivdtOverwriteConfirmationEventDefaultHandler() override = default;

protected:
    ::luzo::util::interaction::LuzoConfirmationEventResponse* _createPerform(
        const KivdtOverwriteConfirmationEvent& event) override;
};

}  // namespace _kiv::driver::transfer::interaction
