#include "transfer/initiator/kivdti_file_requester.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "driver/kivd_runner.h"
#include "testing/kivp_log_capture.h"
#include "testing/kivp_synthetic_clock.h"
#include "testing/transfer/initiator/kivdti_sending_test_support.h"

namespace {

using ::_kiv::driver::transfer::initiator::KivdtiFile;
using kivdti_sending_test::ABORT;
using kivdti_sending_test::Answer;
using kivdti_sending_test::CONFIRM;
using kivdti_sending_test::Pipeline;
using kivdti_sending_test::PRE_CONFIRM;
using kivdti_sending_test::RequestSeen;

std::string recordOf(uint32_t sequence, const std::string& word, uint16_t reason, const std::string& path) {
    char line[128];
    std::snprintf(line, sizeof line, "%s %04X FT %08X %s", word.c_str(), static_cast<unsigned>(reason), sequence,
                  path.c_str());
    return line;
}

size_t countOf(const std::string& text, const std::string& part) {
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
        ++count;
    }
    return count;
}

// Every answer code a peer gives to the two requests, and what the sending side makes of it: the
// record line, the abort request it sends back, whether the run halts, where the data starts.
TEST(KivdtiFileRequesterTest, AnswerCodesDecideEachFile) {
    struct Case {
        const char* name;
        Answer preConfirm;
        Answer confirm;
        const char* word;
        uint16_t reason;
        int confirms;           // confirm requests seen
        int abortReason;        // -1: no abort request
        bool halted;
        int firstOffset;        // -1: no data chunk
        bool resuming = false;
    };
    const std::vector<Case> cases = {
        {"go on", {}, {}, "OK", 0x0000, 1, -1, false, 0},
        {"already complete at pre-confirm", {0x0001}, {}, "OK", 0x0001, 0, -1, false, -1},
        {"whole-file digest wanted", {0x2001}, {}, "OK", 0x0000, 1, -1, false, 0},
        {"overwrite not confirmable", {0x2002}, {}, "OK", 0x2C04, 0, 0x2C04, false, -1},
        {"resumed at both requests", {0x2003, 4}, {0x2401, 4}, "OK", 0x0000, 1, -1, false, 4, true},
        {"resume offered, confirm sends all", {0x2003, 4}, {}, "OK", 0x0000, 1, -1, false, 0, true},
        {"skipped by the peer's filter", {0x2FFF}, {}, "OK", 0x2FFF, 0, -1, false, -1},
        {"over the size limit", {0xAFFF}, {}, "NG", 0xAFFF, 0, -1, false, -1},
        {"refused", {0xA005}, {}, "NG", 0xA005, 0, -1, true, -1},
        {"refused without failure", {0x2C05}, {}, "OK", 0x2C05, 0, -1, false, -1},
        {"already complete at confirm", {}, {0x0001}, "OK", 0x0001, 1, -1, false, -1},
        {"confirm over the size limit", {}, {0xAFFF}, "NG", 0xAFFF, 1, -1, false, -1},
        {"confirm refused", {}, {0xA00A}, "NG", 0xA00A, 1, -1, true, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Pipeline pipeline;
        if (c.resuming) {
            pipeline.resuming();
        }
        ASSERT_NO_FATAL_FAILURE(pipeline.build());
        const uint32_t sequence = pipeline.listFile("a", "0123456789");
        pipeline.listed();
        pipeline.answer = [&c](const RequestSeen& seen) -> std::optional<Answer> {
            return seen.type == PRE_CONFIRM ? c.preConfirm : c.confirm;
        };
        ASSERT_TRUE(pipeline.pump());

        const std::string records = pipeline.recordLines();
        EXPECT_EQ(countOf(records, recordOf(sequence, c.word, c.reason, pipeline.tmp.file("a"))), 1U) << records;
        EXPECT_EQ(countOf(records, " FT "), 1U) << records;
        EXPECT_EQ(static_cast<int>(pipeline.requestsOf(CONFIRM).size()), c.confirms);
        const std::vector<RequestSeen> aborts = pipeline.requestsOf(ABORT);
        if (c.abortReason < 0) {
            EXPECT_TRUE(aborts.empty());
        } else {
            ASSERT_EQ(aborts.size(), 1U);
            EXPECT_EQ(aborts[0].sequence, sequence);
            EXPECT_EQ(aborts[0].reason, c.abortReason);
        }
        EXPECT_EQ(::_kiv::driver::KivdRunner::hasAbort(&pipeline.manager), c.halted);
        const auto chunks = pipeline.chunksOf(sequence);
        if (c.firstOffset < 0) {
            EXPECT_TRUE(chunks.empty());
        } else {
            ASSERT_FALSE(chunks.empty());
            EXPECT_EQ(chunks.front().offset, static_cast<uint64_t>(c.firstOffset));
            EXPECT_EQ(chunks.front().data, std::string("0123456789").substr(c.firstOffset));
        }
    }
}

// A resumed part is taken off the working bytes: a working map full with one file has room again
// once its confirm answer resumed most of it.
TEST(KivdtiFileRequesterTest, ConfirmedResumeLeavesTheWorkingBytes) {
    struct Case {
        const char* name;
        Answer preConfirm;
        Answer confirm;
        bool room;
    };
    for (const Case& c : {Case {"resumed", {0x2003, 600}, {0x2401, 600}, true}, Case {"whole", {}, {}, false}}) {
        SCOPED_TRACE(c.name);
        Pipeline pipeline;
        ASSERT_NO_FATAL_FAILURE(pipeline.build(kivdt_test::V2_3, 1000));
        pipeline.listFile("a", std::string(1000, 'x'));
        pipeline.answer = [&c](const RequestSeen& seen) -> std::optional<Answer> {
            return seen.type == PRE_CONFIRM ? c.preConfirm : c.confirm;
        };
        for (int i = 0; i < 6; ++i) {
            pipeline.requester.perform();
            pipeline.drain();
        }
        ASSERT_EQ(pipeline.requestsOf(CONFIRM).size(), 1U);
        ASSERT_EQ(pipeline.requester.getFileQueueOnAccepted()->size(), 1U);
        std::unique_ptr<::_kiv::_rt::KivFile> local(
            ::_kiv::_rt::KivFile::createInstance(pipeline.tmp.write("b", std::string(10, 'y'))));
        KivdtiFile* next = KivdtiFile::createInstance(local.get(), 99, "b", "", false, true, false, false, false,
                                                      false, 0, false, false, false);
        EXPECT_EQ(pipeline.manager.putFile(next), c.room);
        if (!c.room) {
            next->release();
        }
    }
}

// Ten refusals for a full queue at once: the retries go out 100 milliseconds after the refusal,
// then at halving intervals down to one millisecond, and no new file is taken before the last.
TEST(KivdtiFileRequesterTest, RefusalsForAFullQueueArePacedAndKeepNewFilesBack) {
    kiv_testing::KivpSyntheticClock clock;
    Pipeline pipeline;
    ASSERT_NO_FATAL_FAILURE(pipeline.build());
    constexpr int REFUSED = 10;
    for (int i = 0; i < REFUSED; ++i) {
        pipeline.listFile("f" + std::to_string(i), "");
    }
    std::set<uint32_t> held;
    pipeline.answer = [&held](const RequestSeen& seen) -> std::optional<Answer> {
        if (seen.type == PRE_CONFIRM && seen.sequence <= REFUSED && held.insert(seen.sequence).second) {
            return std::nullopt;
        }
        return Answer {};
    };
    for (int i = 0; i < 100 && held.size() < REFUSED; ++i) {
        pipeline.cycle();
    }
    ASSERT_EQ(held.size(), static_cast<size_t>(REFUSED));

    kiv_testing::KivpLogCapture log;
    const long long refusedAt = clock.nowMicroseconds();
    for (uint32_t sequence : held) {
        pipeline.respond(sequence, 0x9FFF);
    }
    EXPECT_TRUE(log.contains("File fail to request (1)."));
    EXPECT_EQ(pipeline.requester.getRetryInterval(), 100000U);
    const uint32_t late = pipeline.listFile("late", "");
    pipeline.listed();

    std::vector<long long> retries;
    long long lateAt = -1;
    size_t seen = pipeline.requestsOf(PRE_CONFIRM).size();
    constexpr long long STEP = 50;
    for (int i = 0; i < 20000 && !pipeline.finished(); ++i) {
        clock.advance(STEP);
        pipeline.cycle();
        const auto preConfirms = pipeline.requestsOf(PRE_CONFIRM);
        for (; seen < preConfirms.size(); ++seen) {
            if (preConfirms[seen].sequence == late) {
                lateAt = clock.nowMicroseconds();
            } else {
                retries.push_back(clock.nowMicroseconds());
            }
        }
    }
    ASSERT_TRUE(pipeline.finished());
    ASSERT_EQ(retries.size(), static_cast<size_t>(REFUSED));
    // The requests are flushed in the cycle after the one that made them.
    const std::vector<long long> intervals = {100000, 50000, 25000, 12500, 6250, 3125, 1562, 1000, 1000, 1000};
    long long previous = refusedAt;
    for (size_t i = 0; i < retries.size(); ++i) {
        const long long gap = retries[i] - previous;
        EXPECT_GE(gap, intervals[i]) << i;
        EXPECT_LT(gap, intervals[i] + 2 * STEP) << i;
        previous = retries[i];
    }
    EXPECT_GT(lateAt, retries.back()) << "a new file waits for every retry";
    const std::string records = pipeline.recordLines();
    EXPECT_EQ(countOf(records, " FT "), static_cast<size_t>(REFUSED + 1)) << "one record per file, none per refusal";
    EXPECT_EQ(countOf(records, "OK 0000 FT"), static_cast<size_t>(REFUSED + 1)) << records;
}

// Without a readable clock the retries wait a flat 100 milliseconds and the warning comes once.
TEST(KivdtiFileRequesterTest, AnUnreadableClockPacesRetriesFlat) {
    kiv_testing::KivpSyntheticClock clock;
    Pipeline pipeline;
    ASSERT_NO_FATAL_FAILURE(pipeline.build());
    pipeline.listFile("a", "");
    pipeline.listFile("b", "");
    pipeline.listed();
    std::map<uint32_t, int> asked;
    pipeline.answer = [&asked](const RequestSeen& seen) -> std::optional<Answer> {
        if (seen.type == PRE_CONFIRM && asked[seen.sequence]++ == 0) {
            return Answer {0x9FFF};
        }
        return Answer {};
    };
    kiv_testing::KivpLogCapture log;
    clock.setFailing(true);
    for (int i = 0; i < 200 && !pipeline.finished(); ++i) {
        pipeline.cycle();
    }
    clock.setFailing(false);
    ASSERT_TRUE(pipeline.pump());
    EXPECT_EQ(asked.size(), 2U);
    const auto sleeps = clock.sleeps();
    EXPECT_EQ(std::count(sleeps.begin(), sleeps.end(), 100000LL), 2) << "one flat wait per retry";
    size_t warnings = 0;
    for (const std::string& line : log.taken()) {
        warnings += line.find("A workaround for sending retries of pre-confirm") != std::string::npos ? 1 : 0;
    }
    EXPECT_LE(warnings, 1U);
}

// With no session I/O the requester answers itself: every file is accepted and supplied, and
// nothing reaches the adapter.
TEST(KivdtiFileRequesterTest, WithoutSessionIOEveryFileIsAcceptedWithoutAMessage) {
    Pipeline pipeline;
    pipeline.client.setNoSessionIO(true);
    ASSERT_NO_FATAL_FAILURE(pipeline.build());
    ASSERT_TRUE(pipeline.manager.isNoSessionIO());
    for (const char* name : {"a", "b", "c"}) {
        pipeline.listFile(name, std::string(5000, 'n'));
    }
    pipeline.listed();
    ASSERT_TRUE(pipeline.pump());
    EXPECT_TRUE(pipeline.requestsSeen().empty());
    EXPECT_TRUE(pipeline.chunks.empty());
    EXPECT_EQ(pipeline.events.named("fileOnAccepted").size(), 3U);
    EXPECT_EQ(pipeline.events.named("fileOnSupplyFinished").size(), 3U);
    EXPECT_FALSE(::_kiv::driver::KivdRunner::hasAbort(&pipeline.manager));
}

// Acknowledged amounts become written bytes; one that goes back reports nothing written.
TEST(KivdtiFileRequesterTest, DecreasingAcknowledgementsReportNoBytesWritten) {
    Pipeline pipeline;
    pipeline.client.setNotifyAckSeq(true);
    ASSERT_NO_FATAL_FAILURE(pipeline.build());
    pipeline.acknowledgeFin = false;
    const uint32_t sequence = pipeline.listFile("a", std::string(10000, 'w'));
    pipeline.listed();
    for (int i = 0; i < 20 && pipeline.events.named("fileOnSupplyFinished").empty(); ++i) {
        pipeline.cycle();
    }
    ASSERT_EQ(pipeline.events.named("fileOnSupplyFinished").size(), 1U);
    pipeline.acknowledge(sequence, 6000, false);
    pipeline.acknowledge(sequence, 4000, false);
    pipeline.acknowledge(sequence, 10000, true);
    ASSERT_TRUE(pipeline.pump());
    std::vector<int64_t> written;
    for (const auto& event : pipeline.events.named("fileOnWrittenReceived")) {
        written.push_back(event.amount);
    }
    EXPECT_EQ(written, (std::vector<int64_t> {6000, 0, 6000}));
    EXPECT_EQ(pipeline.events.named("fileOnCompleted").size(), 1U);
}

// A file removed after the walk found it is named as missing, the peer hears of it and the file
// after it is sent: a source operand, whose status the walk does not hold, is looked at again for
// each request; a listed entry is read from its listing until its data is read.
TEST(KivdtiFileRequesterTest, AFileThatVanishesBeforeItIsReadIsNamedAndTheOthersGoOn) {
    struct Case {
        const char* name;
        bool held;
        int removedBefore;  // removed as the peer receives this request; 0: before any
    };
    for (const Case& c : {Case {"a source gone before its pre-confirm", false, 0},
                          Case {"a source gone before its confirm", false, PRE_CONFIRM},
                          Case {"a source gone before its data", false, CONFIRM},
                          Case {"a listed file gone before its confirm", true, PRE_CONFIRM},
                          Case {"a listed file gone before its data", true, CONFIRM}}) {
        SCOPED_TRACE(c.name);
        Pipeline pipeline;
        // As kivsync runs: a failed file does not halt the run.
        pipeline.client.setFailActionMode(kivdti_test::Node::FAIL_ACTION_TYPE::SKIP);
        ASSERT_NO_FATAL_FAILURE(pipeline.build());
        const std::string path = pipeline.tmp.write("a", "0123456789");
        uint32_t gone = 0;
        if (c.held) {
            gone = pipeline.list(path, "a")->getSequence();
        } else {
            std::unique_ptr<::_kiv::_rt::KivFile> local(::_kiv::_rt::KivFile::createInstance(path));
            KivdtiFile* file = KivdtiFile::createInstance(local.get(), pipeline.manager.nextSequence(), "a", "",
                                                          false, true, false, false, false, false, 0, false, false,
                                                          false);
            ASSERT_TRUE(pipeline.manager.putFile(file));
            pipeline.manager.notifyFileWaiting(file);
            ASSERT_TRUE(pipeline.requester.getFileQueueOnWaiting()->offer(file));
            gone = file->getSequence();
        }
        const uint32_t kept = pipeline.listFile("b", "kept");
        pipeline.listed();
        if (c.removedBefore == 0) {
            std::filesystem::remove(path);
        }
        // The swap lands between the requests: the peer takes the request, then the file goes.
        // As the receiving side does, an entry that comes aborted is answered with its reason.
        pipeline.answer = [&](const RequestSeen& seen) -> std::optional<Answer> {
            if (seen.sequence == gone && seen.type == c.removedBefore) {
                std::filesystem::remove(path);
            }
            return Answer {seen.reason};
        };
        ASSERT_TRUE(pipeline.pump());

        const std::string records = pipeline.recordLines();
        EXPECT_EQ(countOf(records, recordOf(gone, "NG", ::_kiv::reason::FILE_NOT_FOUND, path)), 1U) << records;
        EXPECT_EQ(countOf(records, recordOf(kept, "OK", 0, pipeline.tmp.file("b"))), 1U) << records;
        EXPECT_TRUE(pipeline.chunksOf(gone).empty());
        // Told once: aborted in its pre-confirm, or by an abort of the request the peer holds.
        size_t told = 0;
        for (const RequestSeen& seen : pipeline.requestsSeen()) {
            told += seen.sequence == gone && seen.reason == ::_kiv::reason::FILE_NOT_FOUND ? 1 : 0;
        }
        EXPECT_EQ(told, 1U);
        // Nothing is left for the run to wait for.
        EXPECT_FALSE(pipeline.manager.holdsFiles());
        EXPECT_FALSE(::_kiv::driver::KivdRunner::hasAbort(&pipeline.manager));
    }
}

// An answer for a file the requester and the manager no longer know is dropped; one for a file
// in a state no answer fits is a driver failure.
TEST(KivdtiFileRequesterTest, AnswersForUnknownOrUnfitFilesAreRefused) {
    Pipeline pipeline;
    ASSERT_NO_FATAL_FAILURE(pipeline.build());
    kiv_testing::KivpLogCapture log;
    pipeline.respond(4242, 0);
    EXPECT_TRUE(log.contains("Notifying a response of file was not performed if it is not found (4242, 0)."));
    const uint32_t waiting = pipeline.listFile("a", "x");
    EXPECT_THROW(pipeline.respond(waiting, 0), ::_kiv::driver::KivdException);
    EXPECT_TRUE(log.contains("Unexpected state of a file"));
}

// A header block size notified twice before the next request keeps the last and reaches the
// adapter once.
TEST(KivdtiFileRequesterTest, HeaderBlockSizeReachesTheAdapterAfterTheNextRequest) {
    Pipeline pipeline;
    ASSERT_NO_FATAL_FAILURE(pipeline.build());
    pipeline.cycle();
    pipeline.cycle();
    {
        std::lock_guard<std::mutex> lock(pipeline.seenMutex);
        pipeline.blockSizesAnnounced.clear();
    }
    kiv_testing::KivpLogCapture log;
    pipeline.requester.notifyBlockSize(3000);
    pipeline.requester.notifyBlockSize(5000);
    EXPECT_TRUE(log.contains("notify_block_size already_notified"));
    pipeline.cycle();
    EXPECT_TRUE(pipeline.blockSizesAnnounced.empty()) << "no request was made yet";
    pipeline.listFile("a", "x");
    pipeline.listed();
    ASSERT_TRUE(pipeline.pump());
    std::vector<uint32_t> sizes;
    for (const auto& [type, size] : pipeline.blockSizesAnnounced) {
        if (size == 3000 || size == 5000) {
            sizes.push_back(size);
        }
    }
    EXPECT_EQ(sizes, (std::vector<uint32_t> {5000}));
}

// A file whose directory the application filter refused is skipped up to the directory's exit,
// without asking again; the peer is told about each.
TEST(KivdtiFileRequesterTest, AFilteredDirectorySkipsEverythingUpToItsExit) {
    // Refuses the directory only.
    class Filter : public kiv_testing::ScriptedFilter {
    protected:
        luzo::util::interaction::LuzoConfirmationEventResponse* _createPerform(
            const _kiv::driver::transfer::interaction::KivdTransferFileFilterEvent& event) override {
            const std::string& path = event.getSourcePath();
            answer = path.size() < 2 || path.compare(path.size() - 2, 2, "/d") != 0;
            return ScriptedFilter::_createPerform(event);
        }
    } filter;
    Pipeline pipeline;
    ASSERT_NO_FATAL_FAILURE(pipeline.build(kivdt_test::V2_3, 0, &filter));
    ASSERT_TRUE(pipeline.manager.isConfirmFFEnabled());
    const std::string directory = pipeline.tmp.file("d");
    std::filesystem::create_directories(directory);
    const std::string inside = pipeline.tmp.write("d/f", "inside");
    pipeline.list(directory, "d", true, false, false, false, true, false);
    pipeline.list(inside, "d/f");
    pipeline.list(directory, "d", true, false, false, false, false, true);
    const uint32_t after = pipeline.listFile("g", "after");
    pipeline.listed();
    ASSERT_TRUE(pipeline.pump());
    const std::string records = pipeline.recordLines();
    EXPECT_EQ(countOf(records, "OK 2FFF"), 3U) << records;
    EXPECT_EQ(countOf(records, recordOf(after, "OK", 0, pipeline.tmp.file("g"))), 1U) << records;
    EXPECT_EQ(filter.asked.size(), 2U) << "the directory and the file after it";
    size_t skipAborts = 0;
    for (const RequestSeen& abort : pipeline.requestsOf(ABORT)) {
        skipAborts += abort.reason == 0x2FFF ? 1 : 0;
    }
    EXPECT_EQ(skipAborts, 3U);
}

}  // namespace

namespace {

// In digest mode a file the peer wants a digest of waits for the digest calculator, which takes it
// from the requester and gives it back; files needing none pass it by, and the requester does not
// end while a file is with the calculator.
TEST(KivdtiFileRequesterTest, FilesNeedingADigestGoThroughTheCalculator) {
    Pipeline pipeline;
    pipeline.client.setCopyMode(kivdti_test::Node::COPY_MODE_TYPE::DIFF_STRICT);
    ASSERT_NO_FATAL_FAILURE(pipeline.build());
    ASSERT_TRUE(pipeline.requester.isDigestRouting());
    ASSERT_TRUE(pipeline.requester.isLocking());
    const uint32_t digested = pipeline.listFile("digested", "needs a digest");
    const uint32_t plain = pipeline.listFile("plain", "needs none");
    pipeline.listed();
    pipeline.answer = [digested](const RequestSeen& seen) -> std::optional<Answer> {
        return Answer {seen.type == PRE_CONFIRM && seen.sequence == digested ? uint16_t {0x2001} : uint16_t {0}};
    };
    for (int i = 0; i < 50 && pipeline.events.named("fileOnSupplyFinished").empty(); ++i) {
        pipeline.cycle();
    }
    ASSERT_EQ(pipeline.events.named("fileOnSupplyFinished").size(), 1U);
    EXPECT_EQ(pipeline.events.named("fileOnSupplyFinished")[0].sequence, plain);
    std::vector<uint32_t> confirmed;
    for (const RequestSeen& r : pipeline.requestsOf(CONFIRM)) {
        confirmed.push_back(r.sequence);
    }
    EXPECT_EQ(confirmed, (std::vector<uint32_t> {plain})) << "the digested file waits for its digest";

    KivdtiFile* file = pipeline.requester.getNextFileCalculatingDigest();
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(file->getSequence(), digested);
    EXPECT_TRUE(file->isNeededToDiffStrict());
    EXPECT_EQ(pipeline.requester.getNextFileCalculatingDigest(), nullptr) << "one file at a time";
    for (int i = 0; i < 20; ++i) {
        pipeline.cycle();
    }
    EXPECT_FALSE(pipeline.requester.getState()->isFinished()) << "a file is still with the calculator";
    pipeline.requester.notifyFileDigestCalculationFinished();
    ASSERT_TRUE(pipeline.pump());
    EXPECT_EQ(pipeline.requestsOf(CONFIRM).size(), 2U);
    EXPECT_EQ(pipeline.events.results(digested), 1);
    EXPECT_EQ(pipeline.events.results(plain), 1);
    EXPECT_FALSE(pipeline.requester._waitForNextFileDigestCalculation());
}

// The overwrite question of an interactive run: the user's answer decides, and without the
// destination's attributes the question cannot be asked.
TEST(KivdtiFileRequesterTest, AnOverwriteQuestionDecidesWhenTheUserCanBeAsked) {
    for (bool yes : {true, false}) {
        SCOPED_TRACE(yes);
        Pipeline pipeline;
        pipeline.interactive = true;
        pipeline.client.setOverwriteMode(kivdti_test::Node::OVERWRITE_MODE_TYPE::CONFIRM);
        ASSERT_NO_FATAL_FAILURE(pipeline.build());
        kiv_testing::ScriptedOverwrite overwrite;
        overwrite.script = {{yes, false}};
        pipeline.manager.setOverwriteConfirmationEventHandler(&overwrite);
        const uint32_t sequence = pipeline.listFile("a", "content");
        pipeline.listed();
        // The destination's attributes, as the peer sends them.
        KivdtiFile* destination = pipeline.list(pipeline.tmp.write("dest", "older"), "dest");
        destination->readFileAttributes(0);
        Answer overwriteAnswer(0x2002);
        overwriteAnswer.attributesType = destination->getFileAttributesType();
        const uint8_t* bytes = destination->getFileAttributesPtr();
        overwriteAnswer.attributes.assign(bytes, bytes + destination->getFileAttributesLength());
        pipeline.answer = [&](const RequestSeen& seen) -> std::optional<Answer> {
            if (seen.type == PRE_CONFIRM && seen.sequence == sequence) {
                return overwriteAnswer;
            }
            return Answer {};
        };
        ASSERT_TRUE(pipeline.pump());
        EXPECT_EQ(overwrite.asked.size(), 1U);
        const std::string records = pipeline.recordLines();
        EXPECT_EQ(countOf(records, recordOf(sequence, "OK", yes ? 0 : 0x2C04, pipeline.tmp.file("a"))), 1U)
            << records;
        EXPECT_EQ(pipeline.requestsOf(ABORT).size(), yes ? 0U : 1U);
    }

    Pipeline pipeline;
    pipeline.interactive = true;
    pipeline.client.setOverwriteMode(kivdti_test::Node::OVERWRITE_MODE_TYPE::CONFIRM);
    ASSERT_NO_FATAL_FAILURE(pipeline.build());
    ASSERT_TRUE(pipeline.manager.useFileAttrsCounterSite(true));
    ASSERT_TRUE(pipeline.manager.isConfirmOverwriteIfDestExists());
    const uint32_t sequence = pipeline.listFile("a", "content");
    pipeline.answer = [](const RequestSeen&) -> std::optional<Answer> { return std::nullopt; };
    for (int i = 0; i < 5; ++i) {
        pipeline.cycle();
    }
    ASSERT_EQ(pipeline.requestsOf(PRE_CONFIRM).size(), 1U);
    EXPECT_THROW(pipeline.respond(sequence, 0x2002), ::luzo::_rt::LuzoIllegalArgumentException);
}

}  // namespace
