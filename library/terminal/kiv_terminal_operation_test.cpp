#include "library/terminal/kiv_terminal_operation.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "foundation/rt/exceptions.h"
#include "library/terminal/kiv_terminal_rows_test.h"
#include "library/terminal/kiv_terminal_spi_doubles_test.h"

namespace {

using namespace kiv::terminal;
using kiv_terminal_testing::CallLog;
using kiv_terminal_testing::describe;

// Distinct addresses to hand over as listeners and handlers; nothing reads through them.
alignas(16) unsigned char g_slots[4][16];
template <class T>
T* slot(int i) {
    return reinterpret_cast<T*>(&g_slots[i][0]);
}

// The operations every kind shares, each reaching the provider once with its arguments, and
// the answers coming back unchanged; deleting the operation deletes the provider.
template <class Op, class Spi>
void checkCommonOperations() {
    SCOPED_TRACE(Op::CLAZZ);
    CallLog log;
    bool deleted = false;
    auto op = std::make_unique<Op>(new Spi(&log, &deleted));
    EXPECT_EQ(op->getSequence(), kiv_terminal_testing::SEQUENCE);
    op->execute();
    op->start();
    op->shutdown();
    EXPECT_TRUE(op->isWorking());
    EXPECT_TRUE(op->isFinished());
    EXPECT_EQ(op->getExitCode(), kiv_terminal_testing::EXIT_CODE);
    EXPECT_EQ(op->getReason(), kiv_terminal_testing::REASON);
    KivTerminalAbortOptions now;
    now.setImmediately(true);
    KivTerminalAbortOptions later;
    op->abort(0x9FFD);
    op->abort(0x9FFE, now);
    op->abort(0x0001, later);
    op->onAbort(0x9FFD);
    op->onAbort(0xFFFF, now);
    const CallLog expected = {"getSequence", "execute",  "start",     "shutdown",
                              "isWorking",   "isFinished", "getExitCode", "getReason",
                              "abort 9FFD later", "abort 9FFE immediately", "abort 0001 later",
                              "onAbort 9FFD later", "onAbort FFFF immediately"};
    EXPECT_EQ(log, expected);
    EXPECT_FALSE(deleted);
    op.reset();
    EXPECT_TRUE(deleted);
}

TEST(KivTerminalOperation, CommonOperationsOfEveryKind) {
    using namespace kiv_terminal_testing;
    checkCommonOperations<KivTerminalTransferOperationInitiator, RecordingTransferSpi>();
    checkCommonOperations<KivTerminalTransferOperationResponder, RecordingTransferSpi>();
    checkCommonOperations<KivTerminalLinkOperation, RecordingLinkSpi>();
    checkCommonOperations<KivTerminalRenameOperation, RecordingRenameSpi>();
    checkCommonOperations<KivTerminalRemoveOperation, RecordingRemoveSpi>();
    checkCommonOperations<KivTerminalMakeDirectoryOperation, RecordingMakeDirectorySpi>();
    checkCommonOperations<KivTerminalListRawOperation, RecordingListRawSpi>();
    checkCommonOperations<KivTerminalFindRawOperation, RecordingFindRawSpi>();
    checkCommonOperations<KivTerminalChangeWorkingDirectoryOperation, RecordingChangeWorkingDirectorySpi>();
    checkCommonOperations<KivTerminalPrintWorkingDirectoryOperation, RecordingPrintWorkingDirectorySpi>();
    checkCommonOperations<KivTerminalChangeAttributeOperation, RecordingChangeAttributeSpi>();
    checkCommonOperations<KivTerminalRemoteOperationOperation, RecordingRemoteOperationSpi>();
}

// A kind's own operations: what the caller calls, and the provider operation it must reach.
struct OwnCall {
    std::function<void()> call;
    std::string reached;
};

void checkOwnOperations(const char* clazz, const CallLog& log, const std::vector<OwnCall>& calls) {
    SCOPED_TRACE(clazz);
    CallLog expected;
    for (const OwnCall& c : calls) {
        c.call();
        expected.push_back(c.reached);
    }
    EXPECT_EQ(log, expected);
}

#define KIV_OWN(op, name, Type, i, reached) \
    OwnCall { [&] { op.name(slot<Type>(i)); }, std::string(reached) + " " + describe(slot<Type>(i)) }

TEST(KivTerminalOperation, OwnOperationsReachTheirProvider) {
    using namespace kiv_terminal_testing;
    namespace ev = kiv::evt;
    namespace out = kiv::output;
    namespace ia = kiv::interaction;
    bool deleted = false;
    {
        CallLog log;
        KivTerminalTransferOperationInitiator op(new RecordingTransferSpi(&log, &deleted));
        checkOwnOperations(
            op.CLAZZ, log,
            {KIV_OWN(op, setEventListener, ev::transfer::KivTransferInitiatorEventListener, 0,
                     "setInitiatorEventListener"),
             KIV_OWN(op, setOutputListener, out::KivTransferInitiatorOutputListener, 1, "setInitiatorOutputListener"),
             KIV_OWN(op, setInitiatorInteractionHandler, ia::KivTransferInitiatorInteractionHandler, 2,
                     "setInitiatorInteractionHandler"),
             {[&] { op.addSource("/src/a b"); }, "addSource /src/a b"},
             {[&] { op.finishAddingSources(); }, "finishAddingSources"}});
    }
    {
        CallLog log;
        KivTerminalTransferOperationResponder op(new RecordingTransferSpi(&log, &deleted));
        checkOwnOperations(
            op.CLAZZ, log,
            {KIV_OWN(op, setEventListener, ev::transfer::KivTransferResponderEventListener, 0,
                     "setResponderEventListener"),
             KIV_OWN(op, setOutputListener, out::KivTransferResponderOutputListener, 1, "setResponderOutputListener"),
             KIV_OWN(op, setResponderInteractionHandler, ia::KivTransferResponderInteractionHandler, 2,
                     "setResponderInteractionHandler")});
    }
#define KIV_HANDLED_CASE(Op, Spi, EL, OL, H)                                                                \
    {                                                                                                      \
        CallLog log;                                                                                       \
        Op op(new Spi(&log, &deleted));                                                                    \
        checkOwnOperations(Op::CLAZZ, log,                                                                   \
                                    {KIV_OWN(op, setEventListener, EL, 0, "setEventListener"),             \
                                     KIV_OWN(op, setOutputListener, OL, 1, "setOutputListener"),           \
                                     KIV_OWN(op, setInteractionHandler, H, 2, "setInteractionHandler")}); \
    }
#define KIV_SIMPLE_CASE(Op, Spi, EL, OL)                                                       \
    {                                                                                         \
        CallLog log;                                                                          \
        Op op(new Spi(&log, &deleted));                                                       \
        checkOwnOperations(Op::CLAZZ, log,                                                      \
                                    {KIV_OWN(op, setEventListener, EL, 0, "setEventListener"), \
                                     KIV_OWN(op, setOutputListener, OL, 1, "setOutputListener")}); \
    }
    KIV_HANDLED_CASE(KivTerminalLinkOperation, RecordingLinkSpi, ev::link::KivLinkEventListener,
                     out::KivLinkOutputListener, ia::KivLinkInteractionHandler)
    KIV_HANDLED_CASE(KivTerminalRenameOperation, RecordingRenameSpi, ev::rename::KivRenameEventListener,
                     out::KivRenameOutputListener, ia::KivRenameInteractionHandler)
    KIV_HANDLED_CASE(KivTerminalRemoveOperation, RecordingRemoveSpi, ev::remove::KivRemoveEventListener,
                     out::KivRemoveOutputListener, ia::KivRemoveInteractionHandler)
    KIV_SIMPLE_CASE(KivTerminalMakeDirectoryOperation, RecordingMakeDirectorySpi, ev::mkd::KivMakeDirectoryEventListener,
                    out::KivMakeDirectoryOutputListener)
    KIV_SIMPLE_CASE(KivTerminalListRawOperation, RecordingListRawSpi, ev::listraw::KivListRawEventListener,
                    out::KivListRawOutputListener)
    KIV_SIMPLE_CASE(KivTerminalFindRawOperation, RecordingFindRawSpi, ev::findraw::KivFindRawEventListener,
                    out::KivFindRawOutputListener)
    KIV_SIMPLE_CASE(KivTerminalPrintWorkingDirectoryOperation, RecordingPrintWorkingDirectorySpi,
                    ev::pwd::KivPrintWorkingDirectoryEventListener, out::KivPrintWorkingDirectoryOutputListener)
    KIV_SIMPLE_CASE(KivTerminalChangeAttributeOperation, RecordingChangeAttributeSpi,
                    ev::chattr::KivChangeAttributeEventListener, out::KivChangeAttributeOutputListener)
    KIV_SIMPLE_CASE(KivTerminalRemoteOperationOperation, RecordingRemoteOperationSpi,
                    ev::rop::KivRemoteOperationEventListener, out::KivRemoteOperationOutputListener)
#undef KIV_HANDLED_CASE
#undef KIV_SIMPLE_CASE
    {
        CallLog log;
        KivTerminalChangeWorkingDirectoryOperation op(new RecordingChangeWorkingDirectorySpi(&log, &deleted));
        checkOwnOperations(
            op.CLAZZ, log,
            {KIV_OWN(op, setEventListener, ev::cwd::KivChangeWorkingDirectoryEventListener, 0, "setEventListener")});
    }
}

// Changing the working directory takes no output listener.
static_assert(KIV_TERMINAL_LACKS(KivTerminalChangeWorkingDirectoryOperation, setOutputListener));
// The session's handler and listeners belong to the terminal's connect, not to an operation.
static_assert(KIV_TERMINAL_LACKS(KivTerminalLinkOperation, setSessionEventListener));
static_assert(KIV_TERMINAL_LACKS(KivTerminalLinkOperation, setSecurityInteractionHandler));
static_assert(KIV_TERMINAL_LACKS(KivTerminalTransferOperationInitiator, setResponderInteractionHandler));
static_assert(KIV_TERMINAL_LACKS(KivTerminalTransferOperationResponder, addSource));

void expectIllegalState(const std::function<void()>& call, const std::string& clazz, const std::string& what) {
    try {
        call();
        ADD_FAILURE() << what << ": no exception";
    } catch (const luzo::_rt::LuzoIllegalStateException& e) {
        EXPECT_EQ(e.getClazzName(), clazz) << what;
    }
}

template <class Op>
void checkWithoutProvider(const std::vector<std::pair<std::string, std::function<void(Op&)>>>& own) {
    SCOPED_TRACE(Op::CLAZZ);
    Op op(nullptr);
    const std::string base = "kiv::terminal::KivTerminalOperation";
    expectIllegalState([&] { op.getSequence(); }, base, "getSequence");
    expectIllegalState([&] { op.execute(); }, base, "execute");
    expectIllegalState([&] { op.start(); }, base, "start");
    expectIllegalState([&] { op.shutdown(); }, base, "shutdown");
    expectIllegalState([&] { op.isWorking(); }, base, "isWorking");
    expectIllegalState([&] { op.isFinished(); }, base, "isFinished");
    expectIllegalState([&] { op.getExitCode(); }, base, "getExitCode");
    expectIllegalState([&] { op.getReason(); }, base, "getReason");
    expectIllegalState([&] { op.abort(1); }, base, "abort");
    expectIllegalState([&] { op.abort(1, KivTerminalAbortOptions()); }, base, "abort with options");
    expectIllegalState([&] { op.onAbort(1); }, base, "onAbort");
    expectIllegalState([&] { op.onAbort(1, KivTerminalAbortOptions()); }, base, "onAbort with options");
    for (const auto& [name, call] : own) {
        expectIllegalState([&] { call(op); }, Op::CLAZZ, name);
    }
}

TEST(KivTerminalOperation, WithoutProviderEveryOperationRaises) {
    checkWithoutProvider<KivTerminalTransferOperationInitiator>({
        {"setEventListener", [](auto& op) { op.setEventListener(nullptr); }},
        {"setOutputListener", [](auto& op) { op.setOutputListener(nullptr); }},
        {"setInitiatorInteractionHandler", [](auto& op) { op.setInitiatorInteractionHandler(nullptr); }},
        {"addSource", [](auto& op) { op.addSource("/a"); }},
        {"finishAddingSources", [](auto& op) { op.finishAddingSources(); }},
    });
    checkWithoutProvider<KivTerminalTransferOperationResponder>({
        {"setEventListener", [](auto& op) { op.setEventListener(nullptr); }},
        {"setOutputListener", [](auto& op) { op.setOutputListener(nullptr); }},
        {"setResponderInteractionHandler", [](auto& op) { op.setResponderInteractionHandler(nullptr); }},
    });
    const auto handled = [](auto* kind) {
        using Op = std::remove_pointer_t<decltype(kind)>;
        checkWithoutProvider<Op>({
            {"setEventListener", [](Op& op) { op.setEventListener(nullptr); }},
            {"setOutputListener", [](Op& op) { op.setOutputListener(nullptr); }},
            {"setInteractionHandler", [](Op& op) { op.setInteractionHandler(nullptr); }},
        });
    };
    const auto simple = [](auto* kind) {
        using Op = std::remove_pointer_t<decltype(kind)>;
        checkWithoutProvider<Op>({
            {"setEventListener", [](Op& op) { op.setEventListener(nullptr); }},
            {"setOutputListener", [](Op& op) { op.setOutputListener(nullptr); }},
        });
    };
    handled(static_cast<KivTerminalLinkOperation*>(nullptr));
    handled(static_cast<KivTerminalRenameOperation*>(nullptr));
    handled(static_cast<KivTerminalRemoveOperation*>(nullptr));
    simple(static_cast<KivTerminalMakeDirectoryOperation*>(nullptr));
    simple(static_cast<KivTerminalListRawOperation*>(nullptr));
    simple(static_cast<KivTerminalFindRawOperation*>(nullptr));
    simple(static_cast<KivTerminalPrintWorkingDirectoryOperation*>(nullptr));
    simple(static_cast<KivTerminalChangeAttributeOperation*>(nullptr));
    simple(static_cast<KivTerminalRemoteOperationOperation*>(nullptr));
    checkWithoutProvider<KivTerminalChangeWorkingDirectoryOperation>({
        {"setEventListener", [](auto& op) { op.setEventListener(nullptr); }},
    });
}

TEST(KivTerminalAbortOptions, FlagAndCopies) {
    KivTerminalAbortOptions fresh;
    EXPECT_FALSE(fresh.isImmediately());
    KivTerminalAbortOptions set;
    set.setImmediately(true);
    const KivTerminalAbortOptions copied(set);
    EXPECT_TRUE(copied.isImmediately());
    KivTerminalAbortOptions assigned;
    assigned = set;
    EXPECT_TRUE(assigned.isImmediately());
    assigned = fresh;
    EXPECT_FALSE(assigned.isImmediately());
    EXPECT_TRUE(set.isImmediately());
    set.setImmediately(false);
    EXPECT_FALSE(set.isImmediately());
}

}  // namespace
