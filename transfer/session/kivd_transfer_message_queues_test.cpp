#include "transfer/session/kivd_transfer_message_queues.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "foundation/io/luzo_file_attributes.h"
#include "foundation/rt/exceptions.h"
#include "protocol/messages/kivp_file_response_messages.h"
#include "protocol/messages/kivp_file_sync_messages.h"
#include "protocol/messages/kivp_multiple_file_request_message.h"
#include "protocol/messages/kivp_multiple_file_response_message.h"
#include "protocol/messages/kivp_multiple_file_sync_request_message.h"
#include "protocol/messages/kivp_request_message.h"
#include "protocol/session/records/kivd_exception.h"
#include "runtime/kiv_exception.h"
#include "testing/temp_dir.h"
#include "testing/transfer/session/kivd_transfer_session_test_support.h"
#include "transfer/initiator/kivdti_file.h"
#include "transfer/session/kivd_transfer_file_analysis_info.h"

namespace {

// Input for one analysis block. The test that uses it compares the length of the block on arrival,
// not these bytes, so a change to their values alone would not be noticed there.
const unsigned char kItemChanges[12] = {1, 0, 2, 0, 0, 3, 0, 0, 0, 0, 0, 1};

namespace lr = ::luzo::_rt;
using namespace ::_kiv::driver::transfer::session::mq;
using ::_kiv::driver::transfer::session::KivdTransferFileAnalysisInfo;
using ::_kiv::proto::msg::KivpMessage;
using ::_kiv::proto::msg::KivpMultipleFileRequestMessage;
using ::_kiv::proto::msg::KivpMultipleFileResponseMessage;
using ::_kiv::proto::msg::KivpMultipleFileSyncRequestMessage;
using ::_kiv::proto::msg::KivpMultipleFileSyncResponseMessage;
using ::_kiv::proto::msg::KivpRequestMessage;
using ::_kiv::proto::msg::KivpSingleFileResponseMessage;
using ::_kiv::driver::transfer::initiator::KivdtiFile;
using kiv_testing::KivdtiFileFacts;
using kiv_testing::kivdtBytes;
using kiv_testing::kivdtThroughWire;

// The number of entries of each finished message, oldest first; the queue is emptied.
std::vector<uint32_t> drainEntries(KivdTransferPreConfirmMessageQueue& queue) {
    // Takes finished messages until poll returns null. A bundle still being built is not among
    // them, so callers that want it counted call flushBuffered first.
    std::vector<uint32_t> entries;
    while (KivpMessage* message = queue.poll()) {
        std::unique_ptr<KivpMessage> owned(message);
        // The downcast holds because a pre-confirm queue builds no other message class.
        entries.push_back(static_cast<KivpMultipleFileRequestMessage*>(message)->getNumberOfFileRequests());
    }
    return entries;
}

// The shared pre-confirm queue starts with no limits set. In that state each offer closes the
// bundle before it, so n offers leave n - 1 finished messages and one held bundle; tests that need
// several entries in one message set the limits first.
class KivdTransferQueueTest : public ::testing::Test {
protected:
    // A pre-confirm entry needs the initiator to convert its names; an offer on an unbound queue
    // raises LuzoIllegalStateException.
    void SetUp() override { preConfirms.setTransferInitiator(&initiator); }

    // Builds a listed file where only the sequence, size and specifier vary. The caller owns it
    // and has to keep it alive for the offer, which receives a raw pointer.
    std::unique_ptr<KivdtiFile> fileOf(uint32_t sequence, uint64_t size = 10, std::string specifier = "a/file") {
        KivdtiFileFacts facts;
        facts.sequence = sequence;
        facts.fileSize = size;
        facts.specifier = std::move(specifier);
        return entries.make(facts);
    }

    bool offerPreConfirm(KivdtiFile& file, uint16_t reason = 0) {
        // The first flag is noApplicationIO: the entry is built from the listed facts, without
        // reading the file again, so the size given to fileOf is the one announced.
        return preConfirms.offer(&file, true, false, false, false, reason);
    }

    kiv_testing::KivdtiEntries entries;
    kiv_testing::KivdtInitiatorDouble initiator;
    // Declared after the initiator and therefore destroyed before it, so the raw pointer set in
    // SetUp stays valid for the queue's whole life.
    KivdTransferPreConfirmMessageQueue preConfirms;
};

TEST_F(KivdTransferQueueTest, BundlesByNumberSizeAndFileSizeLimits) {
    struct Case {
        const char* name;
        uint32_t numberLimit;
        uint32_t sizeLimit;
        std::vector<uint64_t> fileSizes;
        std::vector<uint32_t> finished;  // entries per finished message after the offers
        bool buffered;
    };
    // In the third case the file lengths decide: 10 + 4096 passes the bound of 4096, so the first
    // bundle closes, and the third file closes the second one in the same way, giving {1, 1} with
    // one held. In the fourth case the lengths sum to only 4, so it is the bytes of the entries
    // that reach 120: three fit and the fourth opens a new bundle.
    const std::vector<Case> cases = {
        {"no limits: one entry each, the last held", 0, 0, {10, 10, 10}, {1, 1}, true},
        {"number limit 2 flushes on the second offer", 2, 1 << 20, {10, 10, 10}, {2}, true},
        {"a file of the header block size goes alone", 100, 4096, {10, 4096, 10}, {1, 1}, true},
        {"size limit reached by the entries", 100, 120, {1, 1, 1, 1}, {3}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh queue for each case, so no limit, held bundle or byte count carries over from
        // the case before.
        KivdTransferPreConfirmMessageQueue queue;
        queue.setTransferInitiator(&initiator);
        queue.setMaximumNumberOfMessagesOnce(c.numberLimit);
        queue.setMaximumSizeOfMessagesOnce(c.sizeLimit);
        // The bound on announced file lengths is separate from the bound on message bytes. Both
        // get the same number here, and the cases are chosen so that one or the other is reached.
        queue.setMaximumFileSizeOfFileRequests(c.sizeLimit);
        std::vector<std::unique_ptr<KivdtiFile>> files;
        for (size_t i = 0; i < c.fileSizes.size(); ++i) {
            files.push_back(fileOf(static_cast<uint32_t>(i + 1), c.fileSizes[i]));
            ASSERT_TRUE(queue.offer(files.back().get(), true, false, false, false, 0));
        }
        EXPECT_EQ(queue.hasBuffered(), c.buffered);
        // Drained before the flush on purpose: afterwards the held bundle would be a finished
        // message too and could not be told apart from those closed by a limit.
        EXPECT_EQ(drainEntries(queue), c.finished);
        queue.flushBuffered();
        EXPECT_FALSE(queue.hasBuffered());
        // The flush turns the held bundle into exactly one more message. The byte total must then
        // return to 0, which shows that what was added for each message is taken off again by
        // poll.
        EXPECT_EQ(drainEntries(queue).size(), c.buffered ? 1u : 0u);
        EXPECT_EQ(queue.getByteTotal(), 0u);
    }
}

TEST_F(KivdTransferQueueTest, FullOnlyWithManyMessagesAndManyBytes) {
    // Many small messages do not fill a queue.
    KivdTransferFileSyncResponseMessageQueue small;
    for (uint32_t i = 1; i <= 201; ++i) {
        ASSERT_TRUE(small.offer(i, 0));
    }
    // With no limits set, the 201st entry is still held in its bundle, and size counts finished
    // messages only, hence 200.
    EXPECT_EQ(small.size(), 200u);
    EXPECT_FALSE(small.isFull());

    // 128 messages of more than 4194303 bytes in all do.
    const std::string longName(33000, 'n');
    std::vector<std::unique_ptr<KivdtiFile>> files;
    // Each entry carries a name of 33000 bytes, so 128 finished messages hold at least 128 * 33000
    // = 4224000 bytes, just over the 4194303 mark. The 129th offer is still accepted, since only
    // 127 messages are finished when it arrives; it closes the 128th and is itself held.
    for (uint32_t i = 1; i <= 129; ++i) {
        files.push_back(fileOf(i, 1, longName));
        ASSERT_TRUE(offerPreConfirm(*files.back())) << i;
    }
    EXPECT_EQ(preConfirms.size(), 128u);
    EXPECT_GT(preConfirms.getByteTotal(), 4194303u);
    EXPECT_TRUE(preConfirms.isFull());
    auto refused = fileOf(500);
    EXPECT_FALSE(offerPreConfirm(*refused));
    // The refusal comes before anything is built or closed: the held bundle was not flushed, so
    // the count has not moved.
    EXPECT_EQ(preConfirms.size(), 128u);

    // A poll makes room again.
    std::unique_ptr<KivpMessage> polled(preConfirms.poll());
    // It is the message count that falls below the mark here. The 127 finished messages and the
    // held bundle still exceed the byte limit together, which shows that both conditions are
    // required for a full queue.
    EXPECT_FALSE(preConfirms.isFull());
    EXPECT_TRUE(offerPreConfirm(*refused));
    // Abort has to drop the held bundle and its bytes as well as the finished messages; a leftover
    // in either would count against later offers.
    preConfirms.abort();
    EXPECT_TRUE(preConfirms.isEmpty());
    EXPECT_FALSE(preConfirms.hasBuffered());
    EXPECT_EQ(preConfirms.getByteTotal(), 0u);
}

TEST_F(KivdTransferQueueTest, MessagesCreatedAfterTheSignalCarryTheMark) {
    auto first = fileOf(1), second = fileOf(2), third = fileOf(3);
    ASSERT_TRUE(offerPreConfirm(*first));
    ASSERT_TRUE(offerPreConfirm(*second));
    // By now the first bundle is finished and the second is held. The signal flushes the held one
    // before marking begins, so an entry offered before the signal never leaves in a marked
    // message.
    preConfirms.setSignaled();
    EXPECT_FALSE(preConfirms.hasBuffered());
    ASSERT_TRUE(offerPreConfirm(*third));
    preConfirms.flushBuffered();
    std::vector<bool> marks;
    while (KivpMessage* message = preConfirms.poll()) {
        marks.push_back(message->isAfterSignal());
        delete message;
    }
    // Oldest first: two messages created before the signal, one after it. The mark is fixed at
    // creation and not at poll, since all three were polled after the signal.
    EXPECT_EQ(marks, (std::vector<bool> {false, false, true}));

    KivdTransferRequestMessageQueue requests;
    // No responder is needed for this part: marking the source list complete converts no path.
    requests.setTransferResponder(nullptr);
    requests.setSignaled();
    requests.offerSourceFinished();
    ASSERT_TRUE(requests.offerModuleFin(3));
    // Two messages come out, the source request and then the module-finished request. They are
    // kept in different places inside the queue, so the mark is checked on both.
    for (int i = 0; i < 2; ++i) {
        std::unique_ptr<KivpMessage> message(requests.poll());
        ASSERT_NE(message, nullptr);
        EXPECT_TRUE(message->isAfterSignal());
    }
}

TEST_F(KivdTransferQueueTest, PreConfirmEntryOnTheWire) {
    KivdtiFileFacts facts;
    facts.specifier = "top/sub/link";
    facts.sequence = 42;
    facts.sourceIndex = 3;
    facts.fileSize = 0;
    facts.asLink = true;
    facts.linkTargetName = "../target";
    facts.resumeRequest = true;
    facts.directoryEnter = true;
    facts.includesSourceDirectoryName = true;
    std::unique_ptr<KivdtiFile> entry = entries.make(facts);
    KivdtiFile& file = *entry;
    file.addDirectory(entries.directory("top"));
    file.addDirectory(entries.directory("top/sub"));
    // Records the attributes the directories hold from the listing, before the modes on disk
    // change below. Comparing against this copy later distinguishes stored bytes from a fresh
    // read.
    std::vector<std::string> expectedDirectories;
    for (unsigned long i = 0; i < file.getNumberOfDirectories(); ++i) {
        const auto* directory = file.getDirectory(i);
        ASSERT_NE(directory->getFileAttributesLength(), 0u);
        expectedDirectories.push_back(directory->getRelative() + "=" +
                                      kivdtBytes(directory->getFileAttributesPtr(),
                                                 directory->getFileAttributesLength()));
    }
    // A read at offer time would now see other attributes.
    ASSERT_EQ(::chmod(file.getDirectory(0)->getPath().c_str(), 0700), 0);
    ASSERT_EQ(::chmod(file.getDirectory(1)->getPath().c_str(), 0711), 0);
    // Any number other than 0 makes each entry carry its source index; without this call the index
    // 3 from the facts would not be sent.
    preConfirms.setNumberOfSources(2);
    // Asks for the modification time and forbids application I/O at once. The second wins, so the
    // entry must arrive without a time.
    ASSERT_TRUE(preConfirms.offer(&file, true, true, true, false, 0x2FFF));
    preConfirms.flushBuffered();

    auto back = kivdtThroughWire<KivpMultipleFileRequestMessage>(preConfirms.poll());
    ASSERT_EQ(back->getNumberOfFileRequests(), 1u);
    // The getters speak of the current entry, so the iterator has to be reset and stepped onto the
    // first entry before anything is read.
    back->resetIterator();
    back->next();
    EXPECT_EQ(back->getFileSequence(), 42u);
    EXPECT_TRUE(back->isFileRequestType(1));
    EXPECT_EQ(back->getPathSeparator(), '/');
    EXPECT_EQ(kivdtBytes(back->getPathPtr(), back->getPathLength()), "top/sub/link");
    EXPECT_TRUE(back->isPathIndicateFile());
    EXPECT_FALSE(back->isPathIndicateDirectory());
    EXPECT_TRUE(back->isPathIndicateRelative());
    EXPECT_EQ(kivdtBytes(back->getLinkTargetNamePtr(), back->getLinkTargetNameLength()), "../target");
    EXPECT_TRUE(back->hasResumeRequestFlags(0x80));
    ASSERT_TRUE(back->hasSourceIndex());
    EXPECT_EQ(back->getSourceIndex(), 3u);
    // No application I/O: no time, and the directories' attributes are not read again.
    EXPECT_FALSE(back->hasLastModified());
    std::vector<std::string> directories;
    back->resetDirectoryRequestIterator();
    while (back->hasNextDirectoryRequest()) {
        back->nextDirectoryRequest();
        EXPECT_TRUE(back->hasDirectoryRequestFlags(0x80));
        directories.push_back(kivdtBytes(back->getDirectoryRequestPathPtr(), back->getDirectoryRequestPathLength()) +
                              "=" +
                              kivdtBytes(back->getDirectoryRequestFileAttributesPtr(),
                                         back->getDirectoryRequestFileAttributesLength()));
    }
    // Path, attribute bytes and order must all match the listing. Had the queue read the
    // directories again, the new modes 0700 and 0711 would show up as different bytes.
    EXPECT_EQ(directories, expectedDirectories);
    back->resetExtraOptionsIterator();
    ASSERT_TRUE(back->hasNextExtraOptions());
    back->nextExtraOptions();
    EXPECT_TRUE(back->hasTransferFileRequestExtraOptionsFlags(0x8000 | 0x2000));
    EXPECT_FALSE(back->hasTransferFileRequestExtraOptionsFlags(0x4000));
    ASSERT_TRUE(back->hasFileAbort());
    EXPECT_EQ(back->getFileAbortReason(), 0x2FFF);
}

TEST_F(KivdTransferQueueTest, PreConfirmSizeTimeAndAttributesByCase) {
    kiv_testing::TempDir dir;
    const std::string local = dir.path() + "/source";
    {
        // The inner block closes the stream, so all 1234 bytes are written out before any entry
        // reads the file.
        std::ofstream out(local);
        out << std::string(1234, 'x');
    }
    struct Case {
        const char* name;
        bool overLocalFile;
        bool asDirectory;
        bool noApplicationIO;
        bool withModificationTime;
        uint16_t reason;
        uint64_t length;
        bool lastModified;
        bool attributes;
    };
    const std::vector<Case> cases = {
        {"not found: nothing about the file", true, false, false, true, 0xA001, 0, false, false},
        {"no application I/O: a directory has no length", false, true, true, true, 0, 0, false, false},
        {"no application I/O: a regular file keeps its size", false, false, true, true, 0, 777, false, false},
        {"read again with the time", true, false, false, true, 0, 1234, true, true},
        {"read again without the time", true, false, false, false, 0, 1234, false, true},
    };
    uint32_t sequence = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        KivdtiFileFacts facts;
        facts.sequence = sequence++;
        // Deliberately different from the 1234 bytes on disk, so the length on the wire tells its
        // origin: 777 is the listed size, 1234 a fresh read, and 0 means no length was announced.
        facts.fileSize = 777;
        facts.asDirectory = c.asDirectory;
        // Only the cases that may touch the disk, or that must be seen not to, are tied to the
        // real file.
        std::unique_ptr<KivdtiFile> file = c.overLocalFile ? entries.make(facts, local) : entries.make(facts);
        ASSERT_TRUE(preConfirms.offer(file.get(), c.noApplicationIO, c.withModificationTime, false, false, c.reason));
        preConfirms.flushBuffered();
        auto back = kivdtThroughWire<KivpMultipleFileRequestMessage>(preConfirms.poll());
        back->resetIterator();
        back->next();
        EXPECT_EQ(back->getFileLength(), c.length);
        EXPECT_EQ(back->hasLastModified(), c.lastModified);
        // Attributes follow the fresh read alone: they are present in both read-again cases, with
        // or without the time, and absent wherever the file was not read.
        EXPECT_EQ(back->getFileAttributesLength() != 0, c.attributes);
        EXPECT_EQ(back->isPathIndicateDirectory(), c.asDirectory);
        EXPECT_EQ(back->hasFileAbort(), c.reason != 0);
        EXPECT_EQ(back->getFileAbortReason(), c.reason);
    }
}

TEST_F(KivdTransferQueueTest, PreConfirmFailuresLeaveNoHalfEntry) {
    KivdTransferPreConfirmMessageQueue unbound;
    auto file = fileOf(1);
    EXPECT_THROW(unbound.offer(file.get(), true, false, false, false, 0), lr::LuzoIllegalStateException);
    EXPECT_THROW(preConfirms.offer(nullptr, true, false, false, false, 0), lr::LuzoNullPointerException);

    // Limits wide enough for every entry of this test to share one bundle. The failures below then
    // strike while a bundle with a good entry is open, which is the case where a partial entry
    // could be left behind.
    preConfirms.setMaximumNumberOfMessagesOnce(10);
    preConfirms.setMaximumSizeOfMessagesOnce(1 << 20);
    preConfirms.setMaximumFileSizeOfFileRequests(1 << 20);
    auto good = fileOf(1, 10, "good");
    ASSERT_TRUE(offerPreConfirm(*good));
    // This specifier is the text the initiator double refuses to convert, so the offer fails while
    // the entry is being built.
    auto unconvertible = fileOf(2, 10, initiator.failText);
    EXPECT_THROW(offerPreConfirm(*unconvertible), lr::LuzoIllegalStateException);
    // An implied directory gone since the listing fails its attribute read.
    auto missing = fileOf(3, 10, "missing-dir");
    missing->addDirectory(entries.directory("gone", false));
    // Removed only after the directory has been attached to the file, so the listing is intact and
    // the failure comes from the read during the offer.
    std::filesystem::remove(missing->getDirectory(0)->getPath());
    // Application I/O is allowed here; with the flag set, the stored attributes would be used and
    // the missing directory would go unnoticed.
    EXPECT_THROW(preConfirms.offer(missing.get(), false, false, false, false, 0), ::_kiv::driver::KivdException);
    auto after = fileOf(4, 10, "after");
    ASSERT_TRUE(offerPreConfirm(*after));
    preConfirms.flushBuffered();

    auto back = kivdtThroughWire<KivpMultipleFileRequestMessage>(preConfirms.poll());
    ASSERT_EQ(back->getNumberOfFileRequests(), 2u);
    // Hides the fixture member of the same name from here on; the uses above still mean the
    // fixture's.
    std::vector<std::string> entries;
    back->resetIterator();
    while (back->hasNext()) {
        back->next();
        entries.push_back(std::to_string(back->getFileSequence()) + ":" +
                          kivdtBytes(back->getPathPtr(), back->getPathLength()) + ":" +
                          std::to_string(back->getNumberOfDirectoryRequests()));
    }
    // Entries 2 and 3 left no trace and the bundle stayed usable for entry 4. The trailing zeros
    // show that the directory of the failed entry 3 was not attached to a neighbour.
    EXPECT_EQ(entries, (std::vector<std::string> {"1:good:0", "4:after:0"}));
}

TEST_F(KivdTransferQueueTest, ConfirmAndAbortEntriesOnTheWire) {
    KivdTransferConfirmMessageQueue confirms;
    KivdTransferAbortMessageQueue aborts;
    KivdtiFileFacts facts;
    facts.sequence = 9;
    facts.fileSize = 4096;
    facts.resumeRequest = true;
    facts.digestAlgorithm = 7;
    facts.digest.assign(32, 0xAB);
    std::unique_ptr<KivdtiFile> entry = entries.make(facts);
    KivdtiFile& file = *entry;
    // Neither of these two queues has an initiator to bind: their entries carry no path, so there
    // is no name to convert.
    ASSERT_TRUE(confirms.offer(&file, true, false, false, false, 0));
    ASSERT_TRUE(aborts.offer(&file, false, false, false, false, 0xB001));
    confirms.flushBuffered();
    aborts.flushBuffered();

    auto confirm = kivdtThroughWire<KivpMultipleFileRequestMessage>(confirms.poll());
    confirm->resetIterator();
    confirm->next();
    EXPECT_EQ(confirm->getFileSequence(), 9u);
    EXPECT_TRUE(confirm->isFileRequestType(2));
    // Taken from the listed facts, as the offer forbade application I/O.
    EXPECT_EQ(confirm->getFileLength(), 4096u);
    EXPECT_EQ(confirm->getDigestAlgorithm(), 7);
    EXPECT_EQ(confirm->getDigestLengthInBytes(), 32);
    EXPECT_EQ(kivdtBytes(confirm->getDigestPtr(), 32), std::string(32, '\xAB'));
    EXPECT_TRUE(confirm->hasResumeRequestFlags(0x80));
    EXPECT_EQ(confirm->getPathLength(), 0);
    EXPECT_FALSE(confirm->hasFileAbort());

    auto abort = kivdtThroughWire<KivpMultipleFileRequestMessage>(aborts.poll());
    abort->resetIterator();
    abort->next();
    EXPECT_EQ(abort->getFileSequence(), 9u);
    EXPECT_TRUE(abort->isFileRequestType(4));
    EXPECT_EQ(abort->getFileAbortReason(), 0xB001);
    EXPECT_EQ(abort->getPathLength(), 0);
    // The same file has a listed length of 4096, yet an abort entry leaves it out even though this
    // offer allowed application I/O.
    EXPECT_FALSE(abort->hasFileLength());
}

TEST(KivdTransferFileResponseQueueTest, EntriesBySequenceReasonAndImmediacy) {
    KivdTransferFileResponseMessageQueue responses;
    responses.setMaximumNumberOfMessagesOnce(10);
    responses.setMaximumSizeOfMessagesOnce(1 << 20);

    // Sequence 0 builds nothing and only flushes.
    ASSERT_TRUE(responses.offer(1, 0, 0, nullptr, 0, nullptr, 7, false, false));
    // Sequence 0 closes the bundle holding entry 1 and returns true; the message count of 1 shows
    // that no entry was made for the 0 itself.
    ASSERT_TRUE(responses.offer(0, 0, 0, nullptr, 0, nullptr, 0, false, false));
    EXPECT_FALSE(responses.hasBuffered());
    EXPECT_EQ(responses.size(), 1u);

    // Offered immediately with room in a bundle: it joins it and the bundle leaves at once.
    ASSERT_TRUE(responses.offer(2, 0x2003, 500, nullptr, 0, nullptr, 0, false, false));
    // The last argument asks for immediate sending. Because a bundle is open, entry 3 is appended
    // to it instead of overtaking entry 2 in a message of its own.
    ASSERT_TRUE(responses.offer(3, 0, 0, nullptr, 0, nullptr, 99, true, true));
    EXPECT_FALSE(responses.hasBuffered());
    EXPECT_EQ(responses.size(), 2u);

    // Offered immediately with no bundle: a single message.
    ::luzo::io::LuzoFileAttributes attributes;
    attributes.loadMode(0644, false);
    // Copied before the offer, so the later comparison rests on the bytes as they were handed
    // over.
    const std::string packed = kivdtBytes(attributes.getBufferPtr(), attributes.getLength());
    std::unique_ptr<KivdTransferFileAnalysisInfo> analysis(
        KivdTransferFileAnalysisInfo::createByLoadAnalysisInfo(KivdTransferFileAnalysisInfo::FLAGS_ITEM_CHANGES_, kItemChanges,
                                                               nullptr, 0));
    ASSERT_TRUE(responses.offer(4, 0xA00A, 123, &attributes, 0x2FFF, analysis.get(), 0, true, true));
    EXPECT_EQ(responses.size(), 3u);

    std::unique_ptr<KivpMessage> first(responses.poll());
    ASSERT_TRUE(first->isMultipleFileResponse());
    auto bundle = kivdtThroughWire<KivpMultipleFileResponseMessage>(responses.poll());
    ASSERT_EQ(bundle->getNumberOfFileResponses(), 2u);
    bundle->resetIterator();
    bundle->next();
    EXPECT_EQ(bundle->getFileSequence(), 2u);
    EXPECT_TRUE(bundle->hasResponseFlags(2));
    EXPECT_EQ(bundle->getErrorReason(), 0x2003);
    EXPECT_EQ(bundle->getResumeSpecPosition(), 500u);
    bundle->next();
    EXPECT_EQ(bundle->getFileSequence(), 3u);
    EXPECT_TRUE(bundle->hasResponseFlags(1 | 0x80));
    EXPECT_EQ(bundle->getAcknowledgementSequence(), 99u);

    // Kept in a variable because the message kind has to be checked before the cast to the single
    // response type.
    KivpMessage* last = responses.poll();
    ASSERT_TRUE(last->isSingleFileResponse());
    auto single = kivdtThroughWire<KivpSingleFileResponseMessage>(last);
    EXPECT_EQ(single->getFileSequence(), 4u);
    EXPECT_TRUE(single->hasFlags(2 | 0x80));
    EXPECT_EQ(single->getErrorReason(), 0xA00A);
    // Position 123 was passed in, but 0xA00A is not one of the reasons that carry a resume
    // position, so it is dropped.
    EXPECT_FALSE(single->hasResumeSpec());
    EXPECT_EQ(kivdtBytes(single->getFileStatFileAttributesPtr(), single->getFileStatFileAttributesLength()), packed);
    EXPECT_EQ(single->getFileStatDeleteResultReason(), 0x2FFF);
    EXPECT_EQ(single->getFileStatFileAnalysisInformationLength(), analysis->getLength());
    EXPECT_EQ(responses.getByteTotal(), 0u);
}

TEST(KivdTransferFileResponseQueueTest, ResumePositionOnlyForTheResumeReasons) {
    // Three reasons that carry the position and two that do not. 0x2002 sits directly beside
    // 0x2003, so a range check in place of the exact values would fail here.
    for (uint16_t reason : {0x2003, 0x2004, 0x2401, 0x2002, 0xA001}) {
        SCOPED_TRACE(reason);
        KivdTransferFileResponseMessageQueue responses;
        // Offered immediately with no bundle open, so each answer leaves as a single message and
        // needs no flush.
        ASSERT_TRUE(responses.offer(5, reason, 4000, nullptr, 0, nullptr, 0, false, true));
        KivpMessage* message = responses.poll();
        auto single = kivdtThroughWire<KivpSingleFileResponseMessage>(message);
        const bool resume = reason == 0x2003 || reason == 0x2004 || reason == 0x2401;
        EXPECT_EQ(single->hasResumeSpec(), resume);
        // The getter yields 0 when the position is absent, so hasResumeSpec is what separates a
        // missing position from a real 0.
        EXPECT_EQ(single->getResumeSpecPosition(), resume ? 4000u : 0u);
    }
}

TEST(KivdTransferSyncQueuesTest, SyncRequestAndResponseEntries) {
    kiv_testing::KivdtResponderDouble responder;
    KivdTransferFileSyncRequestMessageQueue requests;
    kiv_testing::KivdtrSyncFileDouble entry(17, "dst/old.txt");
    // The responder is required before the first offer. The failed call leaves nothing behind: the
    // bundle read below holds just the two later entries.
    EXPECT_THROW(requests.offer(&entry, 0), lr::LuzoIllegalStateException);
    requests.setTransferResponder(&responder);
    EXPECT_THROW(requests.offer(nullptr, 0), lr::LuzoNullPointerException);
    requests.setMaximumNumberOfMessagesOnce(5);
    requests.setMaximumSizeOfMessagesOnce(1 << 20);
    ASSERT_TRUE(requests.offer(&entry, 0xA005));
    // The same entry offered twice gives two entries with the same sequence; the queue does not
    // merge them. Only the notify kind sets type 1, and reason 0 leaves the abort part out.
    ASSERT_TRUE(requests.offerNotify(&entry, 0));
    requests.flushBuffered();
    auto back = kivdtThroughWire<KivpMultipleFileSyncRequestMessage>(requests.poll());
    ASSERT_EQ(back->getNumberOfFileRequests(), 2u);
    back->resetIterator();
    back->next();
    EXPECT_EQ(back->getFileSequence(), 17u);
    EXPECT_EQ(kivdtBytes(back->getPathPtr(), back->getPathLength()), "dst/old.txt");
    EXPECT_EQ(back->getPathSeparator(), '/');
    EXPECT_EQ(back->getFileAbortReason(), 0xA005);
    EXPECT_FALSE(back->isType(1));
    back->next();
    EXPECT_FALSE(back->hasFileAbort());
    EXPECT_TRUE(back->isType(1));

    KivdTransferFileSyncResponseMessageQueue responses;
    responses.setMaximumNumberOfMessagesOnce(5);
    responses.setMaximumSizeOfMessagesOnce(1 << 20);
    ASSERT_TRUE(responses.offer(3, 0));
    ASSERT_TRUE(responses.offer(4, 0x2FFF));
    ASSERT_TRUE(responses.offer(0, 0));  // only flushes
    EXPECT_FALSE(responses.hasBuffered());
    auto answers = kivdtThroughWire<KivpMultipleFileSyncResponseMessage>(responses.poll());
    ASSERT_EQ(answers->getNumberOfFileResponses(), 2u);
    answers->resetIterator();
    answers->next();
    EXPECT_EQ(answers->getFileSequence(), 3u);
    EXPECT_FALSE(answers->hasError());
    answers->next();
    EXPECT_EQ(answers->getErrorReason(), 0x2FFF);
}

TEST(KivdTransferRequestQueueTest, SourceRequestComesFirstAndIsNotCounted) {
    kiv_testing::KivdtResponderDouble responder;
    KivdTransferRequestMessageQueue requests;
    requests.setTransferResponder(&responder);
    // Offered before any source path, so the poll order below proves that the source request goes
    // first by rule and not by arrival.
    ASSERT_TRUE(requests.offerModuleFin(7));
    const uint64_t bytesBefore = requests.getByteTotal();
    // offerSource takes a non-const reference, so each path needs a variable. The third is the
    // text the responder double refuses to convert.
    std::string one = "src/one", two = "src/two", bad = responder.failText;
    ASSERT_TRUE(requests.offerSource(one));
    EXPECT_FALSE(requests.offerSource(bad));
    ASSERT_TRUE(requests.offerSource(two));
    EXPECT_TRUE(requests.hasSourceMessage());
    // One module-finished request plus one source request, however many paths the latter has
    // gathered. The byte total stays at its earlier value because the source request is left out
    // of it.
    EXPECT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests.getByteTotal(), bytesBefore);
    EXPECT_FALSE(requests.isFull());

    auto sources = kivdtThroughWire<KivpRequestMessage>(requests.poll());
    ASSERT_EQ(sources->getNumberOfSourcePaths(), 2);
    EXPECT_EQ(kivdtBytes(sources->getSourcePathPtr(0), sources->getSourcePathLength(0)), "src/one");
    EXPECT_EQ(kivdtBytes(sources->getSourcePathPtr(1), sources->getSourcePathLength(1)), "src/two");
    // The list is not yet complete: the mark is set by offerSourceFinished alone, and polling the
    // request does not add it.
    EXPECT_FALSE(sources->hasSourceFlags(0x80));
    auto finished = kivdtThroughWire<KivpRequestMessage>(requests.poll());
    EXPECT_TRUE(finished->hasOperationModuleControlFlags(0x40));
    EXPECT_EQ(finished->getOperationModuleControlModuleNumber(), 7);
    EXPECT_TRUE(requests.isEmpty());

    // The end of the list alone: an empty request marked complete.
    requests.offerSourceFinished();
    // The earlier source request left with its poll, so the end mark had to create a new one, and
    // that request alone makes the queue non-empty.
    EXPECT_FALSE(requests.isEmpty());
    auto end = kivdtThroughWire<KivpRequestMessage>(requests.poll());
    EXPECT_EQ(end->getNumberOfSourcePaths(), 0);
    EXPECT_TRUE(end->hasSourceFlags(0x80));

    std::string three = "src/three";
    ASSERT_TRUE(requests.offerSource(three));
    // The source request is kept apart from the other messages, so abort has to drop it
    // separately.
    requests.abort();
    EXPECT_TRUE(requests.isEmpty());
    EXPECT_FALSE(requests.hasSourceMessage());
}

}  // namespace

TEST_F(KivdTransferQueueTest, AnEntryForThisProcessCarriesItsAttributesReadBesideTheSameBytes) {
    using A = ::luzo::io::LuzoFileAttributes;
    // A sparse file above 4 GiB with its set-id and sticky bits.
    auto file = fileOf(3, (uint64_t {4} << 30) + 9, "a/large");
    ASSERT_EQ(0, ::chmod(file->getPath().c_str(), 07755));
    // Holds copies of everything compared later, since the message and its buffers are gone once
    // the lambda returns.
    struct Sent {
        kiv_testing::KivpWire wire;
        bool read = false;
        A::Fields fields;
        std::string bytes;
    };
    const auto sent = [&](bool inProcess, bool confirm) {
        KivdTransferPreConfirmMessageQueue preConfirmQueue;
        KivdTransferConfirmMessageQueue confirmQueue;
        // The cast gives both branches the base type, so the reference binds to the chosen queue
        // itself. The initiator is set on the concrete queue because the base class has no such
        // setter.
        KivdTransferFileRequestMessageQueue& queue =
            confirm ? static_cast<KivdTransferFileRequestMessageQueue&>(confirmQueue) : preConfirmQueue;
        preConfirmQueue.setTransferInitiator(&initiator);
        queue.setInProcess(inProcess);
        // EXPECT and not ASSERT: a failing ASSERT returns without a value, which does not compile
        // in a lambda that returns Sent. Application I/O is allowed, so the attributes are read
        // from the file during this offer.
        EXPECT_TRUE(queue.offer(file.get(), false, true, false, false, 0));
        queue.flushBuffered();
        std::unique_ptr<KivpMessage> message(queue.poll());
        auto* bundle = static_cast<KivpMultipleFileRequestMessage*>(message.get());
        Sent result;
        bundle->resetIterator();
        EXPECT_TRUE(bundle->hasNext());
        bundle->next();
        // The attributes as read exist only in the message object, for a receiver in the same
        // process, and are null when the queue was not told that both halves share one.
        result.read = bundle->getFileAttributesRead() != nullptr;
        if (result.read) {
            result.fields = *bundle->getFileAttributesRead();
        }
        result.bytes = kivdtBytes(bundle->getFileAttributesPtr(), bundle->getFileAttributesLength());
        result.wire = kiv_testing::kivpMessageSent(*bundle);
        return result;
    };
    for (const bool confirm : {false, true}) {
        SCOPED_TRACE(confirm ? "confirm" : "pre-confirm");
        const Sent remote = sent(false, confirm);
        const Sent local = sent(true, confirm);
        EXPECT_FALSE(remote.read);
        // Must stop the test when it fails, since the fields used below would otherwise be empty
        // defaults.
        ASSERT_TRUE(local.read);
        EXPECT_EQ(local.wire, remote.wire) << "the same bytes go out either way";
        EXPECT_EQ(local.bytes, remote.bytes);
        // Two ways to the same object: one decodes the packed bytes, as a receiver in another
        // process would, and the other also takes the fields that travelled beside them. They must
        // agree, or the two kinds of receiver would see different attributes.
        const A parsed(1, local.bytes.data(), local.bytes.size());
        A taken;
        taken.load(local.bytes.data(), local.bytes.size(), local.fields);
        EXPECT_EQ(taken.getDescription(), parsed.getDescription());
        EXPECT_EQ(taken.getMode(), parsed.getMode());
        // Anchors the comparison to the mode set on disk, including the set-id and sticky bits;
        // otherwise two results that were wrong in the same way would still match.
        EXPECT_EQ(parsed.getMode() & 07777, 07755);
        EXPECT_EQ(taken.getFlags(), parsed.getFlags());
    }
}
