/*
 * Checks the shared manager base through a small subclass whose fields stand in for a side's
 * settings and which forwards the two questions to the protected base methods. The hash tests set
 * up a digest method and then ask for the digests; the queue tests call static functions and need
 * no manager. The question tests install a scripted handler, ask, and then compare both the
 * answers and the list of what the handler was asked, because that list shows when the "to all"
 * memory or a missing handler kept a question from being put. Several tests also read the log, so
 * the capture has to exist before the call that writes the line.
 */
#include "transfer/kivdt_manager.h"

#include <gtest/gtest.h>
#include <time.h>

#include <memory>
#include <string>
#include <vector>

#include "driver/kivd_runner.h"
#include "foundation/rt/exceptions.h"
#include "runtime/util/kivu_hash_wrapper.h"
#include "testing/kiv_prompt_terminal.h"
#include "testing/kivp_log_capture.h"
#include "testing/transfer/kivdt_scripted_questions.h"
#include "transfer/kivdt_interaction_events.h"

namespace {

using _kiv::driver::transfer::KivdtManager;
using _kiv::util::KivuHashWrapper;
using namespace _kiv::driver::transfer::interaction;
namespace lr = luzo::_rt;
using kiv_testing::ScriptedFilter;
using kiv_testing::ScriptedOverwrite;

// The base with the side's settings answered from fields; the questions go to the base as the
// sending side asks them.
class TestManager : public KivdtManager {
public:
    // Both settings are consulted when a digest is requested, not when the method is set up, so a
    // test may change them between two create calls on the same manager. The starting values are
    // the pair under which all three kinds of digest are created.
    bool verifyPayload = true;
    bool sessionSecurity = false;

    bool isVerifyPayload() const override { return verifyPayload; }
    // The tests pass the method name straight to _setupHashManager, so no name is needed here.
    std::string getDigestMethod() const override { return ""; }
    bool useFileLock() const override { return false; }
    int32_t getFileLockRetries() const override { return 0; }
    int32_t getFileLockRetryInterval() const override { return 0; }
    bool requestConfirmUI(const std::string& path, const std::string& sourcePath, long long sourceSize,
                          const struct tm* sourceTime, const std::string& destinationPath, long long destinationSize,
                          const struct tm* destinationTime) override {
        // The leading true is the initiator flag of the protected base method; the other arguments
        // pass through unchanged, so what a handler records is what the test passed in.
        return _requestConfirmUI(true, path, sourcePath, sourceSize, sourceTime, destinationPath, destinationSize,
                                 destinationTime);
    }
    bool requestConfirmFF(bool sourceExists, bool sourceIsFile, bool sourceIsDirectory, bool sourceIsLink,
                          unsigned int sourceIndex, const std::string& sourcePath, long long sourceSize,
                          const struct tm* sourceTime, bool destinationExists, bool destinationIsFile,
                          bool destinationIsDirectory, bool destinationIsLink, const std::string& destinationPath,
                          long long destinationSize, const struct tm* destinationTime) override {
        return _requestConfirmFF(true, sourceExists, sourceIsFile, sourceIsDirectory, sourceIsLink, sourceIndex,
                                 sourcePath, sourceSize, sourceTime, destinationExists, destinationIsFile,
                                 destinationIsDirectory, destinationIsLink, destinationPath, destinationSize,
                                 destinationTime);
    }
    // Makes the protected query public so that a test can see the effect of installing and
    // removing a filter handler.
    bool isConfirmFFEnabled() const { return _isConfirmFFEnabled(); }

    // The overrides from here on mostly satisfy the abstract bases with neutral answers. The one
    // the hash tests steer is isUsingSessionSecurity, through its field.
    void notifyBegin() override {}
    void notifyCompleted() override {}
    void notifyFailure(unsigned short) override {}
    void onModuleFinished(unsigned char, unsigned char, _kiv::driver::KivdModuleState&) override {}
    uint64_t getInitialHeaderBlockSize() const override { return 0; }
    uint64_t getMaximumHeaderBlockSize() const override { return 0; }
    bool isAvailableForInteraction() const override { return true; }
    bool isUsingSessionSecurity() const override { return sessionSecurity; }
    bool isUsingPrivilegeSeparation() const override { return false; }

    using KivdtManager::_setFileIOAlignmentSize;
    using KivdtManager::_setupHashManager;

protected:
    bool _abortRequestReset(unsigned short) override { return false; }
    void _onAbortCompleted() override {}
    void _onAbortSet() override {}
};

// Gives 3 February 2020, 00:00:00, because tm_year counts from 1900 and tm_mon from 0, and the
// braces zero the other fields. A fixed time keeps the questions the same on every run.
struct tm someTime() {
    struct tm t {};
    t.tm_year = 120;
    t.tm_mon = 1;
    t.tm_mday = 3;
    return t;
}

// Pins three spellings together: the negotiated name, the algorithm name the hash object reports,
// and the wire code. They are not derived from each other: SHA160 reports SHA-1 and travels as 5,
// while XXH128 travels as 19, before XXH64 with 20 and XXH32 with 21.
TEST(KivdtManagerHash, DigestMethodsGiveTheirAlgorithmsAndWireCodes) {
    struct Case {
        const char* method;
        const char* fileDigest;
        uint8_t wire;
        bool chunkDigest;
    } cases[] = {{"MD5", "MD5", 4, true},          {"SHA160", "SHA-1", 5, true},   {"SHA224", "SHA-224", 6, true},
                 {"SHA256", "SHA-256", 7, true},   {"SHA384", "SHA-384", 8, true}, {"SHA512", "SHA-512", 9, true},
                 {"MM32", "MM-32", 16, true},      {"MM128", "MM-128", 17, true},  {"XXH3", "XXH-3", 18, true},
                 {"XXH128", "XXH-128", 19, true},  {"XXH64", "XXH-64", 20, true},  {"XXH32", "XXH-32", 21, true}};
    for (const Case& c : cases) {
        // A new manager for each row keeps a digest from the previous method from passing for this
        // one.
        TestManager manager;
        manager._setupHashManager(c.method);
        uint8_t wire = 0;
        // The create methods hand ownership to the caller, so each result goes into a unique_ptr
        // at once and is freed even if a later ASSERT leaves the test.
        std::unique_ptr<KivuHashWrapper> file(manager.createFileIntegrity(&wire));
        ASSERT_NE(file, nullptr) << c.method;
        EXPECT_EQ(file->getAlgorithm(), c.fileDigest) << c.method;
        EXPECT_EQ(wire, c.wire) << c.method;
        uint8_t strictWire = 0;
        std::unique_ptr<KivuHashWrapper> strict(manager.createDiffStrictDigest(&strictWire));
        ASSERT_NE(strict, nullptr) << c.method;
        EXPECT_EQ(strict->getAlgorithm(), c.fileDigest) << c.method;
        EXPECT_EQ(strictWire, c.wire) << c.method;
        // Null is allowed for the code's destination. The chunk digest exists here because the
        // manager verifies the payload and reports no session security.
        std::unique_ptr<KivuHashWrapper> chunk(manager.createDataChunkIntegrity(nullptr));
        ASSERT_NE(chunk, nullptr) << c.method;
        EXPECT_EQ(chunk->getAlgorithm(), c.fileDigest) << c.method;
    }
}

TEST(KivdtManagerHash, XXH3HasNoDataIntegrityAlgorithm) {
    kiv_testing::KivpLogCapture log;
    TestManager manager;
    manager._setupHashManager("XXH3");
    // XXH3 serves as file digest and error detection, but the data_integrity field stays empty.
    // The log line is where the test can see that difference, as the create methods return an
    // XXH-3 object either way.
    EXPECT_TRUE(log.contains("setup_hash_manager done (data_integrity=, file_digest=XXH-3, data_error_detection=XXH-3)"));
}

TEST(KivdtManagerHash, WhatIsCreatedFollowsVerificationAndSessionSecurity) {
    TestManager manager;
    manager._setupHashManager("SHA256");
    manager.verifyPayload = false;
    // A marker that is none of the wire codes in the table above. If it survives both null
    // results, a refused create has left the caller's variable alone.
    uint8_t wire = 0xEE;
    EXPECT_EQ(manager.createFileIntegrity(&wire), nullptr);
    EXPECT_EQ(manager.createDataChunkIntegrity(&wire), nullptr);
    EXPECT_EQ(wire, 0xEE);
    // The strict comparison needs its digest even when the payload is not verified, so this one
    // must not follow verifyPayload.
    std::unique_ptr<KivuHashWrapper> strict(manager.createDiffStrictDigest(nullptr));
    EXPECT_NE(strict, nullptr);

    manager.verifyPayload = true;
    // Session security drops just the chunk digests; the whole-file digest is still made, since it
    // depends on verification alone.
    manager.sessionSecurity = true;
    std::unique_ptr<KivuHashWrapper> file(manager.createFileIntegrity(nullptr));
    EXPECT_NE(file, nullptr);
    EXPECT_EQ(manager.createDataChunkIntegrity(nullptr), nullptr);
}

TEST(KivdtManagerHash, UnknownMethodLeavesNoHashManager) {
    // Names must match exactly: the lower-case "sha256" is refused although "SHA256" is known, and
    // an empty name is treated like any other unknown one.
    for (const char* method : {"NONE", "", "sha256", "CRC32"}) {
        kiv_testing::KivpLogCapture log;
        TestManager manager;
        manager._setupHashManager(method);
        EXPECT_TRUE(log.contains("setup_hash_manager skipped [unknown_alg].")) << method;
        // The set-up itself only logs and returns; the exception comes at the first request for a
        // digest. verifyPayload is still true, so createFileIntegrity cannot take its null path
        // and has to miss the hash manager too.
        EXPECT_THROW(manager.createDiffStrictDigest(nullptr), lr::LuzoIllegalStateException) << method;
        EXPECT_THROW(manager.createFileIntegrity(nullptr), lr::LuzoIllegalStateException) << method;
    }
    // A later set-up with an unknown method drops the one before.
    TestManager manager;
    manager._setupHashManager("MD5");
    manager._setupHashManager("NONE");
    EXPECT_THROW(manager.createDiffStrictDigest(nullptr), lr::LuzoIllegalStateException);
}

TEST(KivdtManagerAlignment, NoAlignmentByDefaultAndRoundingWithOne) {
    kiv_testing::KivpLogCapture log;
    TestManager manager;
    EXPECT_FALSE(manager.canPerformAlignmentFileIO());
    EXPECT_EQ(manager.getFileIOAlignmentSize(), 0);
    EXPECT_THROW(manager.calculateAlignedSize(10), lr::LuzoIllegalStateException);
    EXPECT_TRUE(log.contains("calc_fio_aligned_size aborted [illegal_arg_exception]."));

    // Sets the size directly instead of going through _setupFileIOExtension, which would need a
    // properties object.
    manager._setFileIOAlignmentSize(512);
    EXPECT_TRUE(manager.canPerformAlignmentFileIO());
    struct Step {
        uint64_t size;
        uint64_t aligned;
    } steps[] = {{100, 512}, {300, 512}, {512, 512}, {513, 1024}, {1024, 1024}, {600, 1024}, {10, 512}, {0, 0}};
    // All steps run on one manager in this order, because the base keeps a currentAlignedSize_
    // field between calls. Sizes go up and down again so that an earlier result cannot show
    // through: after 1024 for 600, a size of 10 must give 512. An exact multiple stays as it is,
    // 513 takes a second block of 512, and 0 stays 0.
    for (const Step& s : steps) {
        EXPECT_EQ(manager.calculateAlignedSize(s.size), s.aligned) << s.size;
    }
}

// Every queue takes at least one chunk; a remote sending side's two queues together stay within
// half a budget whatever the session negotiated (its stages hold each chunk once more, encrypted),
// and a local copy's three queues within one.
TEST(KivdtManagerQueues, EachSideTakesItsShareOfOneBudget) {
    constexpr uint64_t MIB = 1ULL << 20;
    struct Row {
        uint64_t bufferCapacity;
        bool loopback;
        uint64_t reader;
        uint64_t session;
        uint64_t receiver;
    } rows[] = {
        // The session's default of 100 MiB and more are held to the 4 MiB budget.
        {0x6400000, false, MIB, MIB, 4 * MIB},
        {1ULL << 30, false, MIB, MIB, 4 * MIB},
        {4 * MIB, false, MIB, MIB, 4 * MIB},
        {64 * 1024, false, 16 * 1024, 16 * 1024, 64 * 1024},
        // A quarter of a few bytes rounds to none: one byte still takes a chunk.
        {3, false, 1, 1, 3},
        {1, false, 1, 1, 1},
        // A local copy: a quarter of a budget for each of its three queues.
        {0x6400000, true, MIB, MIB, MIB},
        {4 * MIB, true, MIB, MIB, MIB},
        {64 * 1024, true, 16 * 1024, 16 * 1024, 16 * 1024},
        {3, true, 1, 1, 1},
        {1, true, 1, 1, 1},
    };
    // For 3 bytes, a quarter is 3 / 4 = 0 and is raised to 1, so reader and session get 1 each. A
    // remote receiver takes the whole 3, a local one again 1. The sending shares do not depend on
    // loopback, which only receivingQueueCapacity is told about.
    for (const Row& row : rows) {
        const KivdtManager::SendingQueueCapacities sending =
            KivdtManager::sendingQueueCapacities(row.bufferCapacity);
        const std::string name = std::to_string(row.bufferCapacity) + (row.loopback ? " local" : " remote");
        EXPECT_EQ(sending.reader, row.reader) << name;
        EXPECT_EQ(sending.session, row.session) << name;
        EXPECT_EQ(KivdtManager::receivingQueueCapacity(row.bufferCapacity, row.loopback), row.receiver) << name;
        // Below 4 bytes the one-byte minimum outweighs the share: at 3, two queues hold 2 bytes
        // while half the budget is 3 / 2 = 1. From 4 bytes on the bound must hold.
        if (!row.loopback && row.bufferCapacity >= 4) {
            EXPECT_LE(sending.reader + sending.session, KivdtManager::chunkQueueCapacity(row.bufferCapacity) / 2)
                << name;
        }
        // Both halves of a local copy live in one process: its three queues share one budget.
        if (row.loopback && row.bufferCapacity >= 4) {
            // At 64 KiB the three queues hold 16 KiB each, 48 KiB in all, within the 64 KiB
            // budget. At 1 byte they would hold 3, which is why small capacities are left out.
            EXPECT_LE(sending.reader + sending.session +
                          KivdtManager::receivingQueueCapacity(row.bufferCapacity, row.loopback),
                      KivdtManager::chunkQueueCapacity(row.bufferCapacity))
                << name;
        }
    }
}

TEST(KivdtManagerQuestions, OverwriteToAllStopsFurtherQuestions) {
    struct Case {
        bool value;
        bool expectedLater;
    } cases[] = {{true, true}, {false, false}};
    const struct tm t = someTime();
    for (const Case& c : cases) {
        ScriptedOverwrite handler;
        // A script entry is the answer followed by its "to all" flag. One entry is enough, as the
        // later calls must be settled without the handler.
        handler.script = {{c.value, true}};
        TestManager manager;
        manager.setOverwriteConfirmationEventHandler(&handler);
        EXPECT_EQ(manager.requestConfirmUI("/d/a", "a", 10, &t, "/d/a", 20, &t), c.value);
        // The later calls name another file, which shows that the remembered answer covers the
        // whole transfer and not just the path it was given for.
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(manager.requestConfirmUI("/d/b", "b", 1, &t, "/d/b", 2, &t), c.expectedLater);
        }
        ASSERT_EQ(handler.asked.size(), 1u) << c.value;
        EXPECT_EQ(handler.asked[0], "/d/a a 10 /d/a 20 tx");
    }
}

TEST(KivdtManagerQuestions, OverwriteWithoutToAllAsksEachTimeAndNoAnswerRefuses) {
    const struct tm t = someTime();
    ScriptedOverwrite handler;
    // Two answers for three questions: the third call finds the script used up, and the manager
    // must turn a missing answer into a refusal.
    handler.script = {{true, false}, {false, false}};
    TestManager manager;
    manager.setOverwriteConfirmationEventHandler(&handler);
    EXPECT_TRUE(manager.requestConfirmUI("/d/a", "a", 1, &t, "/d/a", 1, &t));
    EXPECT_FALSE(manager.requestConfirmUI("/d/b", "b", 1, &t, "/d/b", 1, &t));
    kiv_testing::KivpLogCapture log;
    EXPECT_FALSE(manager.requestConfirmUI("/d/c", "c", 1, &t, "/d/c", 1, &t));
    EXPECT_TRUE(log.contains("The response of confirmation about overwriting a file (/d/c) was not found."));
    // The unanswered question counts as well, so without "to all" every call reaches the handler.
    EXPECT_EQ(handler.asked.size(), 3u);
}

// A manager starts with the terminal prompt, and a null handler brings it back.
TEST(KivdtManagerQuestions, TheTerminalPromptIsTheDefaultAndComesBackForNull) {
    kiv_testing::PromptTerminal terminal(kiv_testing::PromptTerminal::Kind::PSEUDO_TERMINAL);
    // The questions are asked inside the lambda, on the terminal, while the code after it plays
    // the user. Answers come back through report, and the return value 4 tells a wrong number of
    // scripted questions apart from success.
    ASSERT_TRUE(terminal.start([](kiv_testing::PromptTerminal& child) {
        const struct tm t = someTime();
        TestManager manager;
        child.report(manager.requestConfirmUI("/d/first", "first", 1, &t, "/d/first", 1, &t) ? "1" : "0");
        ScriptedOverwrite handler;
        handler.script = {{false, false}};
        manager.setOverwriteConfirmationEventHandler(&handler);
        child.report(manager.requestConfirmUI("/d/scripted", "s", 1, &t, "/d/scripted", 1, &t) ? "1" : "0");
        // Null must bring back the terminal prompt; the next question therefore has to show up in
        // the terminal output and not in handler.asked.
        manager.setOverwriteConfirmationEventHandler(nullptr);
        child.report(manager.requestConfirmUI("/d/again", "again", 1, &t, "/d/again", 1, &t) ? "1" : "0");
        return handler.asked.size() == 1 ? 0 : 4;
    }));
    // Each reply is typed only after its prompt has appeared, which ties it to the right question.
    // The two replies also cover the short and the long form of yes.
    terminal.readUntil("Overwrite a file of /d/first ? : [yes/no] ");
    terminal.type("y\n");
    terminal.readUntil("Overwrite a file of /d/again ? : [yes/no] ");
    terminal.type("yes\n");
    EXPECT_EQ(terminal.wait(), 0);
    // The exact comparison shows that the scripted question printed nothing between the two
    // prompts.
    EXPECT_EQ(terminal.output(),
              "Overwrite a file of /d/first ? : [yes/no] Overwrite a file of /d/again ? : [yes/no] ");
    std::string answers;
    for (char c : terminal.reports()) {
        if (c != '\n') {
            answers += c;
        }
    }
    // Yes at the first prompt, no from the scripted handler, yes at the second prompt.
    EXPECT_EQ(answers, "101");
}

TEST(KivdtManagerQuestions, FileFilterNeedsItsHandlerAndCarriesDestinationOnlyWhenItExists) {
    const struct tm t = someTime();
    TestManager manager;
    EXPECT_FALSE(manager.isConfirmFFEnabled());
    // The filter has no default handler to fall back on, unlike the overwrite question, so asking
    // without one throws.
    EXPECT_THROW(manager.requestConfirmFF(true, true, false, false, 0, "a", 5, &t, false, false, false, false, "/d/a",
                                          7, &t),
                 lr::LuzoIllegalStateException);

    ScriptedFilter handler;
    manager.setFileFilterEventHandler(&handler);
    EXPECT_TRUE(manager.isConfirmFFEnabled());
    // The destination is said not to exist, yet size 7 and a time are passed along. The manager
    // has to drop them, as the recorded event shows below.
    EXPECT_TRUE(manager.requestConfirmFF(true, true, false, false, 2, "a", 5, &t, false, false, false, false, "/d/a", 7,
                                         &t));
    handler.answer = false;
    EXPECT_FALSE(manager.requestConfirmFF(true, false, true, false, 3, "b", 6, &t, true, true, false, false, "/d/b", 8,
                                          &t));
    ASSERT_EQ(handler.asked.size(), 2u);
    const uint32_t fileExists = KivdTransferFileFilterEvent::INFO_FILE_ | KivdTransferFileFilterEvent::INFO_EXISTS_;
    // The recorded fields are source flags, index, path and size, then destination flags, path and
    // size. For the missing destination the flags and the size are 0 although 7 was passed; the
    // path is kept. In the second event the destination exists, so its flags and its size of 8
    // come through.
    EXPECT_EQ(handler.asked[0], std::to_string(fileExists) + " 2 a 5 0 /d/a 0");
    EXPECT_EQ(handler.asked[1], std::to_string(KivdTransferFileFilterEvent::INFO_DIRECTORY_ | KivdTransferFileFilterEvent::INFO_EXISTS_) + " 3 b 6 " +
                                    std::to_string(fileExists) + " /d/b 8");

    // A handler that leaves no response counts as a refusal, and the log names both source and
    // destination.
    handler.none = true;
    kiv_testing::KivpLogCapture log;
    EXPECT_FALSE(manager.requestConfirmFF(true, true, false, false, 0, "c", 1, &t, false, false, false, false, "/d/c",
                                          0, &t));
    EXPECT_TRUE(log.contains("The response of confirmation about overwriting a file (src=c, dst=/d/c) was not found."));

    // Null turns the filter question off here, whereas for the overwrite handler it restores a
    // default.
    manager.setFileFilterEventHandler(nullptr);
    EXPECT_FALSE(manager.isConfirmFFEnabled());
}

}  // namespace
