/*
 * Plays both neighbours of the responder adapter: the session, which takes queued messages and
 * hands in received ones, and the receiving driver, replaced by a double that records the calls
 * made on it. Outgoing checks queue something through a producer, take it with next() and read it
 * back, often after a trip through the wire format. Incoming checks build a message, pass it to a
 * notify method and compare what the double recorded. The order of calls matters throughout,
 * because next() and events() remove what they return and because closing, aborting or a queued
 * reset changes what later calls deliver.
 */
#include "transfer/session/kivp_session_responder.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "foundation/io/luzo_file_attributes.h"
#include "protocol/messages/kivp_data_chunk_messages.h"
#include "protocol/messages/kivp_exception.h"
#include "protocol/messages/kivp_file_response_messages.h"
#include "protocol/messages/kivp_file_sync_messages.h"
#include "protocol/messages/kivp_message_header.h"
#include "protocol/messages/kivp_multiple_file_request_message.h"
#include "protocol/messages/kivp_multiple_file_response_message.h"
#include "protocol/messages/kivp_multiple_file_sync_request_message.h"
#include "protocol/messages/kivp_request_message.h"
#include "protocol/messages/kivp_signal_message.h"
#include "protocol/messages/kivp_single_file_request_message.h"
#include "protocol/messages/kivp_single_file_sync_response_message.h"
#include "protocol/messages/struct/header/kivp_struct_message_header.h"
#include "protocol/session/evt/kivp_event.h"
#include "testing/kivp_log_capture.h"
#include "testing/kivp_synthetic_clock.h"
#include "testing/protocol/messages/kivp_session_message_test_util.h"
#include "testing/runtime/kiv_cached_payload_buffer.h"
#include "testing/transfer/session/kivd_transfer_session_test_support.h"
#include "transfer/session/kivd_transfer_file_analysis_info.h"

namespace {

// Carried but not interpreted here: the analysis object built from these bytes has to reach the
// other end of the wire with its buffer unchanged.
const unsigned char kItemChanges[12] = {0, 1, 0, 0, 2, 0, 0, 0, 0, 0, 0, 0};

using ::_kiv::driver::transfer::session::KivdTransferFileAnalysisInfo;
using ::_kiv::driver::transfer::session::KivpSessionResponder_;
using ::_kiv::proto::KivpException;
using ::_kiv::proto::evt::KivpEvent;
using ::_kiv::proto::evt::KivpTxUnitSizeEvent;
using ::_kiv::proto::evt::KivpTxUnitSizeSetupEvent;
using namespace ::_kiv::proto::msg;
using kiv_testing::KivdtrSyncFileDouble;
using kiv_testing::kivdtBytes;
using kiv_testing::kivdtCopyThroughWire;
using kiv_testing::kivdtThroughWire;

// Gives the messages a buffer from malloc that they can take over; the tests never free one
// themselves. An empty string still asks for one byte, because malloc(0) may return null and null
// data has a meaning of its own here: a chunk without bytes.
void* heapCopy(const std::string& bytes) {
    void* p = std::malloc(bytes.empty() ? 1 : bytes.size());
    std::memcpy(p, bytes.data(), bytes.size());
    return p;
}

// One look by the sender. It owns whatever nextMessage handed out, so a message the test ignores
// is freed with the Pass, while release() passes one on to a helper that takes it over.
struct Pass {
    std::unique_ptr<KivpFileResponseMessage> fileResponse;
    std::unique_ptr<KivpFileSyncRequestMessage> syncRequest;
    std::unique_ptr<KivpRequestMessage> request;
    std::unique_ptr<KivpSignalMessage> signal;

    // True when this look found nothing to send. That does not mean the adapter is idle: answers
    // may still be gathering in a bundle that has not left.
    bool empty() const { return !fileResponse && !syncRequest && !request && !signal; }
};

// Asks for the four kinds at once by passing no null out-pointer. The locals start as null, so a
// kind with nothing to send stays null in the Pass. Each call takes messages off the queues, so
// two calls in a row show two successive sends.
Pass next(KivpSessionResponder_& adapter) {
    KivpFileResponseMessage* fileResponse = nullptr;
    KivpFileSyncRequestMessage* syncRequest = nullptr;
    KivpRequestMessage* request = nullptr;
    KivpSignalMessage* signal = nullptr;
    adapter.nextMessage(&fileResponse, &syncRequest, &request, &signal);
    Pass pass;
    pass.fileResponse.reset(fileResponse);
    pass.syncRequest.reset(syncRequest);
    pass.request.reset(request);
    pass.signal.reset(signal);
    return pass;
}

// The transmit-unit-size events queued toward the session, as "using <type> <size>".
std::vector<std::string> events(KivpSessionResponder_& adapter) {
    // Reads until nextEvent returns null, so the queue is empty afterwards and the next call
    // reports only what was raised since. The tests rely on this to tie events to a single step.
    std::vector<std::string> found;
    KivpEvent* event = nullptr;
    while (adapter.nextEvent(&event) != nullptr) {
        std::unique_ptr<KivpEvent> owned(event);
        // Whatever is not a size event is taken for a set-up event without looking at its id, so
        // this helper fits only an adapter whose queue holds these two kinds.
        if (event->getId() == KivpTxUnitSizeEvent::ID_) {
            auto* size = static_cast<KivpTxUnitSizeEvent*>(event);
            found.push_back("using " + std::to_string(size->getType()) + " " + std::to_string(size->getSize()));
        } else {
            auto* setup = static_cast<KivpTxUnitSizeSetupEvent*>(event);
            found.push_back("setup " + std::to_string(setup->getType()) + " " + std::to_string(setup->getMinimum()) +
                            " " + std::to_string(setup->getMaximum()));
        }
    }
    return found;
}

// Builds a chunk with a plain heap buffer: the last three arguments of setData are the malloc
// type, the cache mark and the aligned length, which stay 0, false and 0 for memory that came
// straight from malloc.
std::unique_ptr<KivpSingleDataChunkMessage> singleChunk(uint32_t sequence, uint64_t offset, size_t length) {
    std::unique_ptr<KivpSingleDataChunkMessage> message(KivpSingleDataChunkMessage::createInstance(sequence));
    message->setData(offset, length, heapCopy(std::string(length, 'c')), 0, false, 0);
    return message;
}

// The adapter keeps only a raw pointer to the driver. It is declared last and therefore destroyed
// first, so the pointer stays good for the adapter's whole life. The clock comes first and
// outlives both.
class KivpSessionResponderTest : public ::testing::Test {
protected:
    // The notifications are passed on to the driver, so it has to be known before a test hands in
    // the first message.
    void SetUp() override { adapter.setSessionDriver(&driver); }

    kiv_testing::KivpSyntheticClock clock;
    kiv_testing::KivdtResponderDouble driver;
    // Not loop-back, so received messages are treated as coming from a peer, and with the closing
    // signal on abort, which the abort test depends on.
    KivpSessionResponder_ adapter {false, true};
};

// Covers the two ways an answer about writing can leave: alone when no bundle is open, or as the
// entry that makes an open bundle go.
TEST_F(KivpSessionResponderTest, WriteAnswersLeaveAtOnce) {
    ::luzo::io::LuzoFileAttributes attributes;
    attributes.loadMode(0640, false);
    std::unique_ptr<KivdTransferFileAnalysisInfo> analysis(KivdTransferFileAnalysisInfo::createByLoadAnalysisInfo(
        KivdTransferFileAnalysisInfo::FLAGS_ITEM_CHANGES_, kItemChanges, nullptr, 0));
    // The overload without an acknowledgement sequence: it acknowledges everything, so the value
    // read back below is the largest uint64_t.
    ASSERT_TRUE(adapter.respondFileToWriteFinished(8, &attributes, analysis.get(), 0));
    auto finished = kivdtThroughWire<KivpSingleFileResponseMessage>(next(adapter).fileResponse.release());
    EXPECT_EQ(finished->getFileSequence(), 8u);
    EXPECT_TRUE(finished->hasFlags(1 | 0x80));
    EXPECT_EQ(finished->getAcknowledgementSequence(), std::numeric_limits<uint64_t>::max());
    EXPECT_EQ(kivdtBytes(finished->getFileStatFileAttributesPtr(), finished->getFileStatFileAttributesLength()),
              kivdtBytes(attributes.getBufferPtr(), attributes.getLength()));
    EXPECT_EQ(kivdtBytes(finished->getFileStatFileAnalysisInformationPtr(),
                         finished->getFileStatFileAnalysisInformationLength()),
              kivdtBytes(analysis->getBufferPtr(), analysis->getLength()));

    // With a bundle that has room the write-started answer joins it, and the bundle leaves.
    adapter.setMaximumNumberOfFileResponses(10);
    // Minimum and maximum are both 65536. The event raised here stays queued until events() reads
    // it at the end of the test, where it appears as "setup 1 65536 65536".
    ASSERT_TRUE(adapter.requestHeaderBlockSizeSetup(1 << 16, 1 << 16));
    ASSERT_TRUE(adapter.respondFileToPreConfirm(1, 0, 0, &attributes, 0));
    ASSERT_TRUE(adapter.respondFileToConfirm(2, 0x2401, 300, 0));
    EXPECT_TRUE(next(adapter).empty()) << "pre-confirm and confirm answers wait in the bundle";
    // This third answer releases the two that were waiting: the next look yields one message with
    // three entries instead of three messages.
    ASSERT_TRUE(adapter.respondFileToWriteStarted(3, 0, 64));
    auto bundle = kivdtThroughWire<KivpMultipleFileResponseMessage>(next(adapter).fileResponse.release());
    ASSERT_EQ(bundle->getNumberOfFileResponses(), 3u);
    std::vector<std::string> entries;
    // The entry getters speak of the current entry, so the iterator is reset first and next() has
    // to run before the first read.
    bundle->resetIterator();
    while (bundle->hasNext()) {
        bundle->next();
        entries.push_back(std::to_string(bundle->getFileSequence()) + ":" +
                          std::to_string(bundle->hasResponseFlags(1)) + ":" +
                          std::to_string(bundle->getResumeSpecPosition()) + ":" +
                          std::to_string(bundle->getAcknowledgementSequence()) + ":" +
                          std::to_string(bundle->hasFileStatFlags(0x20)));
    }
    // Each text is sequence, response flag 1, resume position, acknowledgement and file stat flag
    // 0x20. Entry 2 was confirmed with reason 0x2401 and position 300, so flag 1 is missing and
    // 300 shows up; entry 1 is the only one given attributes, so it alone has the last mark; entry
    // 3 carries acknowledgement 64.
    EXPECT_EQ(entries, (std::vector<std::string> {"1:1:0:0:1", "2:0:300:0:0", "3:1:0:64:0"}));
    ASSERT_TRUE(adapter.respondFileToWriteStarted(4, 0, 65));
    EXPECT_TRUE(next(adapter).fileResponse->isSingleFileResponse()) << "with no bundle: a single message";
    EXPECT_EQ(events(adapter), (std::vector<std::string> {"setup 1 65536 65536"}));
}

// The module notice is queued before the sources and still leaves after them, so the order of
// leaving is not simply the order of queuing.
TEST_F(KivpSessionResponderTest, SourcesGatherIntoOneRequestAheadOfModuleNotices) {
    EXPECT_FALSE(adapter.hasRequestMessage());
    ASSERT_TRUE(adapter.requestModuleFinished(8));
    // requestSource takes a non-const reference, so each name is copied into a string of its own;
    // the literals could not be passed directly.
    for (std::string path : {"one", "two", "three"}) {
        ASSERT_TRUE(adapter.requestSource(path));
    }
    // A text the double refuses to convert. The refusal must leave the three sources gathered so
    // far untouched, which the count of 3 below confirms.
    std::string unconvertible = driver.failText;
    EXPECT_FALSE(adapter.requestSource(unconvertible)) << "the caller keeps the path and offers it again";
    EXPECT_TRUE(adapter.hasRequestMessage());

    auto sources = kivdtThroughWire<KivpRequestMessage>(next(adapter).request.release());
    ASSERT_EQ(sources->getNumberOfSourcePaths(), 3);
    EXPECT_EQ(kivdtBytes(sources->getSourcePathPtr(2), sources->getSourcePathLength(2)), "three");
    // Mark 0x80 says that the list of sources is complete. It is missing here because
    // requestSourceFinished has not been called yet.
    EXPECT_FALSE(sources->hasSourceFlags(0x80));
    auto module = kivdtThroughWire<KivpRequestMessage>(next(adapter).request.release());
    EXPECT_EQ(module->getOperationModuleControlModuleNumber(), 8);

    // The end of the list with nothing pending: an empty request marked complete, which still
    // leaves once the adapter has closed.
    adapter.requestSourceFinished();
    // The end of the list is queued before the adapter closes. Closing stops new work but keeps
    // what is already queued, so the adapter may not report itself done until that last request
    // has been taken.
    adapter.noFurtherRequests();
    EXPECT_FALSE(adapter.isNotAnyMoreRequestesPerformed());
    auto end = kivdtThroughWire<KivpRequestMessage>(next(adapter).request.release());
    EXPECT_EQ(end->getNumberOfSourcePaths(), 0);
    EXPECT_TRUE(end->hasSourceFlags(0x80));
    EXPECT_TRUE(adapter.isNotAnyMoreRequestesPerformed());
}

// The adapter remembers the length of the last single chunk and raises an event only when a new
// one differs, so the order of the steps is part of the check.
TEST_F(KivpSessionResponderTest, SingleChunksTellTheSessionTheContentSizeInUse) {
    struct Step {
        const char* name;
        bool single;
        size_t length;
        std::vector<std::string> events;
    };
    // The remembered size starts at 0x100000, which is 1048576, so the first step is no change.
    // 262144 then differs and is told once. The slices of 1000 bytes leave the memory at 262144,
    // and the return to 1048576 is a change again.
    const std::vector<Step> steps = {
        {"the initial size raises nothing", true, 1048576, {}},
        {"a smaller single chunk", true, 262144, {"using 2 262144"}},
        {"the same size again", true, 262144, {}},
        {"a multiple message never", false, 1000, {}},
        {"back to the full size", true, 1048576, {"using 2 1048576"}},
    };
    uint64_t offset = 0;
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        if (step.single) {
            auto message = singleChunk(5, offset, step.length);
            // The copy made through the wire format is what a peer's message looks like on
            // arrival; its data lies in the receive buffer, which the check on chunks[1] confirms.
            auto received = kivdtCopyThroughWire<KivpSingleDataChunkMessage>(*message);
            adapter.notifyDataChunk(received.get());
        } else {
            std::unique_ptr<KivpMultipleDataChunkMessage> message(KivpMultipleDataChunkMessage::createInstance());
            for (int i = 0; i < 2; ++i) {
                message->setFileSequence(5);
                message->setData(offset + i * step.length, step.length, heapCopy(std::string(step.length, 'm')), 0,
                                 false, 0);
                // Closes the current slice. The file sequence and data set before it belong to
                // that slice, and the next round of the loop starts a new one.
                message->fixDataChunkSlice();
            }
            auto received = kivdtCopyThroughWire<KivpMultipleDataChunkMessage>(*message);
            adapter.notifyDataChunk(received.get());
        }
        offset += step.length;
        // Reading the events inside the loop also empties the queue, so an event raised too early
        // or too late fails at the step that caused it.
        EXPECT_EQ(events(adapter), step.events);
    }
    // The five steps give six chunks, as the multiple message holds two: 0 to 2 are the first
    // three single chunks, 3 and 4 the two slices, 5 the last single one.
    const auto chunks = driver.dataChunks();
    ASSERT_EQ(chunks.size(), 6u);
    EXPECT_TRUE(chunks[1].receiveBuffer);
    EXPECT_EQ(chunks[1].length, 262144u);
    EXPECT_EQ(chunks[1].data, std::string(262144, 'c'));
    EXPECT_EQ(chunks[3].data, std::string(1000, 'm'));
    EXPECT_EQ(chunks[4].offset, chunks[3].offset + 1000);
}

// A local copy's chunk without bytes stands for up to many blocks of a lent file: it is no block
// the sender read, so it neither tells the session a size in use nor replaces the size seen.
TEST_F(KivpSessionResponderTest, ALoopbackChunkWithoutBytesTellsNoContentSize) {
    KivpSessionResponder_ loopback(true, false);
    kiv_testing::KivdtResponderDouble loopbackDriver;
    loopbackDriver.loopback = true;
    loopback.setSessionDriver(&loopbackDriver);
    struct Step {
        const char* name;
        bool bytes;
        size_t length;
        std::vector<std::string> events;
    };
    // The fourth step is the decisive one. Had the chunks of 64 MiB or 7 bytes replaced the
    // remembered 262144, the same size with bytes would look like a change and raise an event.
    const std::vector<Step> steps = {
        {"a smaller chunk with its bytes", true, 262144, {"using 2 262144"}},
        {"a chunk standing for 64 MiB", false, 64u << 20, {}},
        {"one standing for an odd rest", false, 7, {}},
        {"the size with bytes again", true, 262144, {}},
        {"another size with bytes", true, 1048576, {"using 2 1048576"}},
    };
    uint64_t offset = 0;
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        std::unique_ptr<KivpSingleDataChunkMessage> message(KivpSingleDataChunkMessage::createInstance(9));
        // Null data together with a length above 0 is what marks a chunk without bytes; the length
        // still counts for the offsets.
        message->setData(offset, step.length, step.bytes ? heapCopy(std::string(step.length, 'c')) : nullptr, 0,
                         false, 0);
        // The message itself is handed over, not a copy read from the wire, as both ends of a
        // loop-back transfer are in one process.
        loopback.notifyDataChunk(message.get());
        offset += step.length;
        EXPECT_EQ(events(loopback), step.events);
    }
    const auto chunks = loopbackDriver.dataChunks();
    ASSERT_EQ(chunks.size(), steps.size());
    EXPECT_EQ(chunks[1].length, 64u << 20);
    EXPECT_EQ(chunks[1].data, "<null>");
    // The length of a chunk without bytes moves the position on like any other: 262144 + 67108864
    // puts the third chunk at 67371008.
    EXPECT_EQ(chunks[2].offset, 262144u + (64u << 20));
}

TEST_F(KivpSessionResponderTest, ChunkBuffersAndMarks) {
    // A sparse hole: no data, the hole's length in its place, and no size event.
    std::unique_ptr<KivpSingleDataChunkMessage> hole(KivpSingleDataChunkMessage::createInstance(6));
    // The data length is 0 and the hole's length, 4096, travels in the extra info. The driver must
    // be given 4096 as the chunk's length, at offset 8192, so the hole ends at 12288, the file
    // size named by the fin mark.
    hole->setData(8192, 0, nullptr, 0, false, 0);
    hole->setExtraInfo(0, 0, 4096);
    hole->setFin(12288, 3, 4, "FDIG");
    hole->setFileOperation();
    auto holeBack = kivdtCopyThroughWire<KivpSingleDataChunkMessage>(*hole);
    adapter.notifyDataChunk(holeBack.get());
    // The hole's 4096 differs from the remembered 1048576 and would raise an event if it were
    // treated as a block that was read.
    EXPECT_TRUE(events(adapter).empty());

    // In loop-back mode the buffers of the message itself are handed over; an aligned slice's
    // malloc type and cache go with it, a plain slice's are 0. The aligned one is the cache's, as
    // the sending side's are: it goes back there.
    KivpSessionResponder_ loopback(true, false);
    kiv_testing::KivdtResponderDouble loopbackDriver;
    loopbackDriver.loopback = true;
    loopback.setSessionDriver(&loopbackDriver);
    std::unique_ptr<KivpMultipleDataChunkMessage> slices(KivpMultipleDataChunkMessage::createInstance());
    slices->setFileSequence(7);
    // Only 100 bytes are data while the buffer is aligned to 4096. Type 1, the cache mark and the
    // aligned length have to reach the driver with the pointer, because they say how the buffer is
    // to be given back.
    slices->setData(0, 100, kiv_testing::cachedPayloadBuffer(1, 4096, std::string(100, 'A')), 1, true, 4096);
    // Set between the data and the closing of the slice, so the digest belongs to this first slice
    // only.
    slices->setDigest(3, 4, heapCopy("DIGA"));
    slices->fixDataChunkSlice();
    slices->setFileSequence(7);
    slices->setData(100, 50, heapCopy(std::string(50, 'B')), 0, false, 0);
    slices->fixDataChunkSlice();
    loopback.notifyDataChunk(slices.get());

    const auto chunks = driver.dataChunks();
    ASSERT_EQ(chunks.size(), 1u);
    EXPECT_TRUE(chunks[0].sparseHole);
    EXPECT_EQ(chunks[0].length, 4096u);
    EXPECT_EQ(chunks[0].offset, 8192u);
    EXPECT_TRUE(chunks[0].fin);
    EXPECT_EQ(chunks[0].finFileSize, 12288u);
    EXPECT_EQ(chunks[0].finDigest, "FDIG");
    EXPECT_TRUE(chunks[0].fileOperation);
    const auto looped = loopbackDriver.dataChunks();
    ASSERT_EQ(looped.size(), 2u);
    // The buffer is the message's own and not part of a receive buffer, the opposite of what a
    // chunk read from the wire reports.
    EXPECT_FALSE(looped[0].receiveBuffer);
    EXPECT_EQ(looped[0].mallocType, 1);
    EXPECT_TRUE(looped[0].mallocCache);
    EXPECT_EQ(looped[0].alignedLength, 4096u);
    EXPECT_EQ(looped[0].data, std::string(100, 'A'));
    EXPECT_EQ(looped[0].digest, "DIGA");
    EXPECT_EQ(looped[1].mallocType, 0);
    EXPECT_FALSE(looped[1].mallocCache);
    EXPECT_EQ(looped[1].data, std::string(50, 'B'));
}

// Sends one request in each form through the wire and checks that the driver gets the same kind of
// call from both, with the fields that do not apply left null or 0.
TEST_F(KivpSessionResponderTest, FileRequestsOfBothFormsReachTheDriver) {
    const std::string digest(32, '\x5A');
    std::unique_ptr<KivpSingleFileRequestMessage> single(
        KivpSingleFileRequestMessage::createInstance(KivpMessageHeader::createInstance(false), 11));
    // Type 2 arrives as a confirm request, type 1 further down as a pre-confirm request. This
    // decides which of the other fields are passed on: the length 999 set next reaches the driver
    // as 0.
    single->setFileRequestType(2);
    single->setFileLength(999);
    // The length argument is 31 for a digest of 32 bytes; the driver is expected to see 32 in both
    // forms.
    single->setDigest(6, 31, digest.data());
    single->setAbort(0xA00A);
    auto singleBack = kivdtCopyThroughWire<KivpSingleFileRequestMessage>(*single);
    adapter.notifyFileRequest(singleBack.get());

    driver.directoriesPerRequest = 2;
    std::unique_ptr<KivpMultipleFileRequestMessage> bundle(KivpMultipleFileRequestMessage::createInstance());
    bundle->setFileSequence(12);
    bundle->setSourceIndex(1);
    bundle->setFileRequestType(1);
    // The peer's separator travels with the path. The driver gets the path already rewritten,
    // d/e/f.g, together with the original separator; the link target and the directory path are
    // converted in the same way.
    bundle->setPath('\\', 7, reinterpret_cast<const uint8_t*>("d\\e\\f.g"), true, false, true, true);
    bundle->setFileLength(4096);
    bundle->setLastModified(1700000000);
    bundle->setLinkTargetName(4, reinterpret_cast<const uint8_t*>("x\\yz"));
    bundle->setResumeRequestFlags(0x80);
    bundle->setDigest(6, 31, reinterpret_cast<const uint8_t*>(digest.data()));
    bundle->setDirectoryRequestFlags(0x80 | 0x40);
    bundle->setDirectoryRequestFileAttributes(1, 3, reinterpret_cast<const uint8_t*>("DIR"));
    bundle->setDirectoryRequestPath(3, reinterpret_cast<const uint8_t*>("d\\e"));
    // The parts are closed from the inside out: first the directory request, then the extra
    // options, and last the whole entry with fixFileRequest. What is set after a close no longer
    // belongs to that part.
    bundle->fixDirectoryRequest();
    bundle->setTransferFileRequestExtraOptionsFlags(0x8000 | 0x2000 | 0x0800);
    bundle->fixExtraOptions();
    bundle->setFileAbortReason(0x2FFF);
    bundle->fixFileRequest();
    auto bundleBack = kivdtCopyThroughWire<KivpMultipleFileRequestMessage>(*bundle);
    adapter.notifyFileRequest(bundleBack.get());

    // The directory request inside an entry comes before the entry's own file request, so the
    // driver knows the directory d/e before it hears of the file in it.
    EXPECT_EQ(driver.record.calls(), (std::vector<std::string> {"notifyFileRequest(11)", "notifyDirectoryRequest(d/e)",
                                                                "notifyFileRequest(12)"}));
    const auto requests = driver.fileRequests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_TRUE(requests[0].confirm);
    EXPECT_EQ(requests[0].fileLength, 0u) << "only a pre-confirm carries the length";
    EXPECT_EQ(requests[0].digestLength, 32);
    EXPECT_EQ(requests[0].digest, digest);
    EXPECT_EQ(requests[0].abortReason, 0xA00A);
    EXPECT_EQ(requests[0].path, "<null>");
    EXPECT_EQ(requests[1].digestLength, 32);
    EXPECT_TRUE(requests[1].preConfirm);
    EXPECT_EQ(requests[1].sourceIndex, 1u);
    EXPECT_EQ(requests[1].separator, '\\');
    EXPECT_EQ(requests[1].path, "d/e/f.g");
    EXPECT_EQ(requests[1].pathLength, 7);
    EXPECT_EQ(requests[1].linkTarget, "x/yz");
    EXPECT_EQ(requests[1].fileLength, 4096u);
    EXPECT_TRUE(requests[1].hasLastModified);
    EXPECT_EQ(requests[1].lastModified, 1700000000);
    EXPECT_TRUE(requests[1].resumeRequest);
    EXPECT_TRUE(requests[1].indicatesFile && requests[1].indicatesPath && requests[1].indicatesRelative);
    EXPECT_TRUE(requests[1].directoryEnter && requests[1].includesSourceDirectoryName && requests[1].device);
    EXPECT_FALSE(requests[1].directoryExit || requests[1].special);
    EXPECT_EQ(requests[1].abortReason, 0x2FFF);
    const auto directories = driver.directoryRequests();
    ASSERT_EQ(directories.size(), 1u);
    EXPECT_TRUE(directories[0].ifMade && directories[0].always && directories[0].includesSourceDirectoryName);
    EXPECT_EQ(directories[0].attributes, "DIR");
}

// Attributes can travel as bytes and, within one process, also as fields already read. The fields
// may save the receiver the parsing but must never change the result.
TEST_F(KivpSessionResponderTest, OnlyARequestMadeInThisProcessComesWithItsAttributesRead) {
    using A = ::luzo::io::LuzoFileAttributes;
    const struct timespec time {1700000000, 5};
    A attributes;
    attributes.loadAttributes(A::FLAGS_OF_STAT | A::FLAG_OWNER_NAME | A::FLAG_GROUP_NAME, S_IFLNK | 0777, 1001, 1002,
                              &time, &time, &time, 0, 0, true, "kiv-owner", 9, "kiv-group", 9);
    A::Fields fields;
    ASSERT_TRUE(attributes.getFields(fields));
    // 4294967299, just above 32 bits: a length cut to 32 bits anywhere on the way would come out
    // as 3.
    const uint64_t large = (uint64_t {1} << 32) + 3;
    const auto made = [&](bool withRead) {
        std::unique_ptr<KivpMultipleFileRequestMessage> bundle(KivpMultipleFileRequestMessage::createInstance());
        bundle->setFileSequence(5);
        bundle->setFileRequestType(1);
        bundle->setPath('/', 5, reinterpret_cast<const uint8_t*>("a/lnk"), true, false, true, true);
        bundle->setFileAttributes(attributes.getType(), static_cast<uint16_t>(attributes.getLength()),
                                  attributes.getBufferPtr());
        if (withRead) {
            // Puts the read fields beside the bytes set above, not in their place, so a receiver
            // that does not get them can still parse the bytes.
            bundle->setFileAttributesRead(fields);
        }
        bundle->setLinkTargetName(3, reinterpret_cast<const uint8_t*>("t/u"));
        bundle->setFileLength(large);
        bundle->fixFileRequest();
        return bundle;
    };
    // What is read beside the bytes never goes out: the bytes on the wire are the same.
    auto read = made(true);
    auto plain = made(false);
    EXPECT_EQ(kiv_testing::kivpMessageSent(*read), kiv_testing::kivpMessageSent(*plain));

    kiv_testing::KivdtResponderDouble inProcessDriver;
    KivpSessionResponder_ inProcess {true, true};
    inProcess.setSessionDriver(&inProcessDriver);
    // The message is a temporary and gone after this statement, so the later checks work on what
    // the double recorded during the call.
    inProcess.notifyFileRequest(made(true).get());
    // From a peer, and handed to a side that is not in this process, the bytes are read there.
    adapter.notifyFileRequest(kivdtCopyThroughWire<KivpMultipleFileRequestMessage>(*made(true)).get());
    // This message still has its read fields, unlike the wire copy before it. They are withheld
    // because the adapter was not built for loop-back, so being in memory is not enough.
    adapter.notifyFileRequest(made(true).get());

    const auto handed = inProcessDriver.fileRequests();
    ASSERT_EQ(handed.size(), 1u);
    const auto peers = driver.fileRequests();
    ASSERT_EQ(peers.size(), 2u);
    EXPECT_TRUE(handed[0].attributesRead);
    EXPECT_FALSE(peers[0].attributesRead);
    EXPECT_FALSE(peers[1].attributesRead);
    // Flattens an attributes object to one text, including the nanoseconds and both names, so that
    // objects built in different ways can be compared with a single check.
    const auto text = [](const A& a) {
        struct timespec at {};
        return a.getDescription() + "/" + std::to_string(a.getFlags()) + "/" + std::to_string(a.getMode()) + "/" +
               std::to_string(a.getMTime(&at)) + "." + std::to_string(at.tv_nsec) + "/" +
               std::string(a.getOwnerNamePtr(), a.getOwnerNameLength()) + "/" +
               std::string(a.getGroupNamePtr(), a.getGroupNameLength()) + "/" + std::to_string(a.getLength());
    };
    const std::string& bytes = handed[0].attributes;
    A taken;
    // One object is loaded with the help of the fields, the next parsed from the bytes alone. Both
    // must read like the original.
    taken.load(bytes.data(), bytes.size(), handed[0].readFields);
    const A parsed(handed[0].attributesType, bytes.data(), bytes.size());
    EXPECT_EQ(text(taken), text(parsed));
    EXPECT_EQ(text(parsed), text(attributes));
    for (const auto& request : {handed[0], peers[0], peers[1]}) {
        EXPECT_EQ(request.attributes, bytes);
        EXPECT_EQ(request.linkTarget, "t/u");
        EXPECT_EQ(request.fileLength, large);
    }
}

TEST_F(KivpSessionResponderTest, AMessagesPreConfirmRequestsAreHandedToTheDriverToLookAtAheadFirst) {
    std::unique_ptr<KivpMultipleFileRequestMessage> bundle(KivpMultipleFileRequestMessage::createInstance());
    // Request 22 is the confirm request among three pre-confirm ones. It sits between them to show
    // that leaving it out of the look-ahead does not shift the paths of those that follow.
    const struct {
        uint32_t sequence;
        uint8_t type;
        const char* path;
        bool indicatesFile, indicatesPath;
        uint16_t extraFlags;
    } entries[] = {
        {21, 1, "a\\one", true, true, 0x2000},
        {22, 2, "a\\two", true, true, 0},
        {23, 1, "b", false, false, 0},
        {24, 1, "b\\c\\three", true, false, 0x8000},
    };
    for (const auto& e : entries) {
        bundle->setFileSequence(e.sequence);
        bundle->setFileRequestType(e.type);
        bundle->setPath('\\', static_cast<uint16_t>(std::strlen(e.path)), reinterpret_cast<const uint8_t*>(e.path),
                        e.indicatesFile, false, e.indicatesPath, true);
        if (e.extraFlags != 0) {
            bundle->setTransferFileRequestExtraOptionsFlags(e.extraFlags);
            bundle->fixExtraOptions();
        }
        bundle->fixFileRequest();
    }
    auto bundleBack = kivdtCopyThroughWire<KivpMultipleFileRequestMessage>(*bundle);
    // The same message is handed in three times in this test, so each notification has to walk its
    // entries from the beginning again.
    adapter.notifyFileRequest(bundleBack.get());
    EXPECT_EQ(driver.record.calls().size(), 4u) << "a driver that does not want it gets the requests only";
    EXPECT_TRUE(driver.lookedAhead.empty());

    EXPECT_EQ(driver.inverts, 4) << "each request's path";

    driver.record.clear();
    driver.inverts = 0;
    // From here on the double asks for the look-ahead. The number of path conversions must stay at
    // four: three made ahead and reused, one for the confirm request.
    driver.wantsLookAheadAnswer = true;
    adapter.notifyFileRequest(bundleBack.get());
    // The three pre-confirm paths are made host paths once, for the look-ahead, and the requests
    // carry those; the confirm request's path is made for it alone.
    EXPECT_EQ(driver.inverts, 4);
    EXPECT_EQ(driver.record.calls(),
              (std::vector<std::string> {"lookAhead(3)", "notifyFileRequest(21)", "notifyFileRequest(22)",
                                         "notifyFileRequest(23)", "notifyFileRequest(24)", "endLookAhead()"}));
    ASSERT_EQ(driver.lookedAhead.size(), 1u);
    const auto& ahead = driver.lookedAhead[0];
    ASSERT_EQ(ahead.size(), 3u) << "the confirm request has nothing to look at";
    const auto requests = driver.fileRequests();
    // The double kept the four requests of the first round, so index 4 is request 21 of the second
    // round.
    ASSERT_EQ(requests.size(), 8u);
    EXPECT_EQ(ahead[0].path, requests[4].path) << "the same host path the request itself carries";
    EXPECT_EQ(ahead[0].path, "a/one");
    EXPECT_TRUE(ahead[0].includesSourceDirectoryName && ahead[0].indicatesFile && ahead[0].indicatesPath);
    EXPECT_EQ(ahead[1].path, "b");
    EXPECT_FALSE(ahead[1].includesSourceDirectoryName || ahead[1].indicatesFile || ahead[1].indicatesPath);
    EXPECT_EQ(ahead[2].path, "b/c/three");
    EXPECT_TRUE(ahead[2].indicatesFile);
    EXPECT_FALSE(ahead[2].includesSourceDirectoryName || ahead[2].indicatesPath);

    // A request that fails ends the message, and the look-ahead with it.
    driver.record.clear();
    // Request 21 fails, so 22 to 24 are never passed on. endLookAhead() must be called all the
    // same, or the driver would be left with a look-ahead that nobody ends.
    driver.throwOn = "notifyFileRequest";
    EXPECT_THROW(adapter.notifyFileRequest(bundleBack.get()), KivpException);
    EXPECT_EQ(driver.record.calls(),
              (std::vector<std::string> {"lookAhead(3)", "notifyFileRequest(21)", "endLookAhead()"}));
}

TEST_F(KivpSessionResponderTest, WhatThePeerOrTheDriverGetsWrongBecomesAKivpException) {
    std::unique_ptr<KivpSingleFileRequestMessage> neither(
        KivpSingleFileRequestMessage::createInstance(KivpMessageHeader::createInstance(false), 1));
    // The object is a single file request but its header now names another command, so it is
    // neither of the two forms. The adapter has to go by the header and refuse it.
    neither->getHeader()->setCommandType(::_kiv::proto::msg::_struct::header::KivpStructMessageHeader::CMD_TYPE_FSREQ_);
    EXPECT_THROW(adapter.notifyFileRequest(neither.get()), KivpException);

    std::unique_ptr<KivpRequestMessage> noModule(KivpRequestMessage::createInstance(false));
    noModule->setOperationModuleControlFlags(0x40);
    // A module notice must name a module; number 0 is refused before the driver hears of it.
    noModule->setOperationModuleControlModuleNumber(0);
    auto noModuleBack = kivdtCopyThroughWire<KivpRequestMessage>(*noModule);
    EXPECT_THROW(adapter.notifyRequest(noModuleBack.get()), KivpException);

    std::unique_ptr<KivpMultipleFileRequestMessage> request(KivpMultipleFileRequestMessage::createInstance());
    request->setFileSequence(3);
    request->setFileRequestType(4);
    request->fixFileRequest();
    auto requestBack = kivdtCopyThroughWire<KivpMultipleFileRequestMessage>(*request);
    driver.throwOn = "notifyFileRequest";
    driver.directoriesPerRequest = 1;
    // Written out instead of EXPECT_THROW because the exception is examined: the driver's failure
    // arrives as a KivpException with reason 0 whose text names the driver's class.
    try {
        adapter.notifyFileRequest(requestBack.get());
        ADD_FAILURE() << "no exception";
    } catch (const KivpException& e) {
        EXPECT_EQ(e.getReason(), 0);
        EXPECT_NE(std::string(e.what()).find("kiv_testing::KivdtDriverDouble"), std::string::npos) << e.what();
    }

    // The completing and failing calls check the command type too, although these messages come
    // back from the adapter's own sender and not from a peer.
    std::unique_ptr<KivpMultipleFileSyncRequestMessage> wrongKind(KivpMultipleFileSyncRequestMessage::createInstance());
    wrongKind->getHeader()->setCommandType(::_kiv::proto::msg::_struct::header::KivpStructMessageHeader::CMD_TYPE_FREQ_);
    EXPECT_THROW(adapter.completeFileSyncRequest(wrongKind.get()), KivpException);
    std::unique_ptr<KivpMultipleFileResponseMessage> wrongAnswer(KivpMultipleFileResponseMessage::createInstance());
    wrongAnswer->getHeader()->setCommandType(::_kiv::proto::msg::_struct::header::KivpStructMessageHeader::CMD_TYPE_FREQ_);
    EXPECT_THROW(adapter.failFileResponse(wrongAnswer.get()), KivpException);
}

TEST_F(KivpSessionResponderTest, SyncRequestsAndAnswersPerEntry) {
    adapter.setMaximumNumberOfFileResponses(10);
    ASSERT_TRUE(adapter.requestHeaderBlockSizeSetup(1 << 16, 1 << 16));
    KivdtrSyncFileDouble old(40, "gone/file"), kept(41, "kept");
    ASSERT_TRUE(adapter.requestSyncFile(&old, 0));
    ASSERT_TRUE(adapter.requestSyncFileToNotify(&kept, 0x2FFF));
    // The bundle may hold ten entries and has only two, so it is flushed to have both in the next
    // message.
    adapter.flushSyncFileRequests();
    Pass pass = next(adapter);
    ASSERT_TRUE(pass.syncRequest);
    // One message is both completed and failed here simply to see each call visit both entries in
    // order. Neither call takes the message over; it still belongs to the Pass.
    adapter.completeFileSyncRequest(pass.syncRequest.get());
    adapter.failFileSyncRequest(pass.syncRequest.get());

    ASSERT_TRUE(adapter.respondFileToPreConfirm(50, 0, 0, nullptr, 0));
    adapter.flushFileResponses();
    Pass answers = next(adapter);
    ASSERT_TRUE(answers.fileResponse);
    adapter.completeFileResponse(answers.fileResponse.get());
    adapter.failFileResponse(answers.fileResponse.get());

    std::unique_ptr<KivpMultipleFileSyncResponseMessage> responses(KivpMultipleFileSyncResponseMessage::createInstance());
    responses->setFileSequence(60);
    // 0xA001 is the 40961 in the expected calls. The second entry sets no error and must report 0,
    // not the value left by the first.
    responses->setError(0xA001);
    responses->fixFileResponse();
    responses->setFileSequence(61);
    responses->fixFileResponse();
    auto responsesBack = kivdtCopyThroughWire<KivpMultipleFileSyncResponseMessage>(*responses);
    adapter.notifyFileSyncResponse(responsesBack.get());

    // Type 1 is the header block size and type 2 the content block size. Only the first becomes a
    // call on the driver, so 4096 is missing from the expected list.
    KivpTxUnitSizeEvent header(KivpEvent::FROM_SESS_, 2048, 1), content(KivpEvent::FROM_SESS_, 4096, 2);
    adapter.notifyEvent(&header);
    adapter.notifyEvent(&content);
    std::unique_ptr<KivpSignalMessage> closing(KivpSignalMessage::createInstance(0x9FFA, false));
    adapter.notifySignal(closing.get());
    // The closing signal, 0x9FFA or 40954, is passed to the driver and also marks the end of
    // incoming work.
    EXPECT_TRUE(adapter.isNotAnyMoreNotificationArizes());

    EXPECT_EQ(driver.record.calls(),
              (std::vector<std::string> {"completeFileSyncRequest(40)", "completeFileSyncRequest(41)",
                                         "failFileSyncRequest(40)", "failFileSyncRequest(41)",
                                         "completeFileResponse(50)", "failFileResponse(50)",
                                         "notifyFileSyncResponse(60,40961)", "notifyFileSyncResponse(61,0)",
                                         "notifyHeaderBlockSize(2048)", "notifySignal(1,40954)"}));
}

TEST_F(KivpSessionResponderTest, AbortDiscardsTheSourceRequestAndSendsTheClosingSignal) {
    std::string path = "pending";
    ASSERT_TRUE(adapter.requestSource(path));
    ASSERT_TRUE(adapter.respondFileToPreConfirm(1, 0, 0, nullptr, 0));
    // Both the source name and the pre-confirm answer are still waiting and are dropped; the
    // closing signal takes their place.
    adapter.abortRequests();
    kiv_testing::KivpLogCapture log;
    // A closed adapter answers true although nothing is queued. False would mean a full queue and
    // make a producer wait and try again without end.
    EXPECT_TRUE(adapter.respondFileToWriteStarted(2, 0, 1));
    EXPECT_TRUE(adapter.requestReset(0x1000));
    // The expected text contains the CLAZZ constant letter for letter, so a change to its spelling
    // has to be made here as well.
    EXPECT_TRUE(log.contains("offer_req could_not_be_performed (_kiv::proto::KivpSessonResponder:L"));
    Pass pass = next(adapter);
    ASSERT_TRUE(pass.signal);
    // The reason is that of the closing signal, not the 0x1000 asked for after the abort.
    EXPECT_EQ(pass.signal->getResetReason(), 0x9FFA);
    EXPECT_FALSE(pass.fileResponse || pass.syncRequest || pass.request);
    adapter.completeSignal(pass.signal.get());
    // The adapter made the closing signal itself, so its completion is not reported, unlike that
    // of a reset the driver asked for.
    EXPECT_TRUE(driver.record.calls().empty());
    EXPECT_TRUE(adapter.isNotAnyMoreRequestesPerformed());
}

TEST_F(KivpSessionResponderTest, AResetLeavesAfterTheAnswersQueuedBeforeIt) {
    KivdtrSyncFileDouble entry(3, "x");
    ASSERT_TRUE(adapter.respondFileToWriteStarted(1, 0, 1));
    ASSERT_TRUE(adapter.requestSyncFile(&entry, 0));
    ASSERT_TRUE(adapter.requestReset(0x4321));
    std::string path = "later";
    ASSERT_TRUE(adapter.requestSource(path));

    // The answer and the sync request were queued before the reset and go first. The source name
    // came after it and may leave in the same look, but marked as after the signal so that the
    // order can still be told. The reset itself waits for the next look.
    Pass first = next(adapter);
    ASSERT_TRUE(first.fileResponse && first.syncRequest && first.request);
    EXPECT_FALSE(first.fileResponse->isAfterSignal());
    EXPECT_TRUE(first.request->isAfterSignal());
    EXPECT_FALSE(first.signal);
    Pass second = next(adapter);
    ASSERT_TRUE(second.signal);
    adapter.completeSignal(second.signal.get());
    // 17185 is 0x4321, the reason given to requestReset.
    EXPECT_EQ(driver.record.calls(), (std::vector<std::string> {"completeReset(17185)"}));

    // After an immediate abort only signals leave; queued answers are dropped unsent.
    ASSERT_TRUE(adapter.respondFileToWriteStarted(2, 0, 1));
    ASSERT_TRUE(adapter.requestReset(0x9FFD));
    // Turns the order round: the signal no longer waits for the answer queued before it, and the
    // last look shows that the answer was discarded and not merely delayed.
    adapter.setSignalImmediately();
    Pass immediate = next(adapter);
    EXPECT_TRUE(immediate.signal);
    EXPECT_FALSE(immediate.fileResponse);
    EXPECT_TRUE(next(adapter).empty());
}

TEST_F(KivpSessionResponderTest, TheDriverMayAnswerFromInsideANotification) {
    // The chunk receiver runs inside notifyDataChunk and reports the file written at once.
    driver.onCall = [this](const std::string& name) {
        // Runs inside the adapter's call to the driver. respondFileToWriteFinished takes the
        // adapter's mutex, and as a std::mutex cannot be locked twice by one thread, the call
        // would hang if the adapter still held it.
        if (name == "notifyDataChunk") {
            // Attributes and analysis may both be null; the answer then still leaves, as a single
            // message.
            EXPECT_TRUE(adapter.respondFileToWriteFinished(5, nullptr, nullptr, 0));
        }
    };
    auto message = singleChunk(5, 0, 16);
    auto received = kivdtCopyThroughWire<KivpSingleDataChunkMessage>(*message);
    adapter.notifyDataChunk(received.get());
    driver.onCall = nullptr;
    Pass pass = next(adapter);
    ASSERT_TRUE(pass.fileResponse);
    EXPECT_TRUE(pass.fileResponse->isSingleFileResponse());
}

TEST_F(KivpSessionResponderTest, SunkWaitEndsWhenTheTransportGoes) {
    adapter.setMaximumNumberOfFileResponses(10);
    KivdtrSyncFileDouble entry(1, "queued");
    ASSERT_TRUE(adapter.requestSyncFile(&entry, 0));
    adapter.flushSyncFileRequests();
    // Nothing takes the flushed request, so the wait can end only through the transport. The
    // argument 5 has no effect: the waits recorded by the clock are 16000 each.
    std::thread waiter([&]() { adapter.waitForSyncFileRequestsSunk(5); });
    // Holds back until the other thread is really waiting. Otherwise the transport could be gone
    // before the wait began, and waking a waiter would not be tested.
    while (clock.waits().empty()) {
        std::this_thread::yield();
    }
    adapter.noTransportWorkAnyMore();
    waiter.join();
    for (long long wait : clock.waits()) {
        EXPECT_EQ(wait, 16000);
    }
    adapter.shutdownSyncFileRequests(true);  // returns at once without a transport
    EXPECT_EQ(driver.record.calls(), (std::vector<std::string> {"notifyTransportIntoUnavailable()"}));
    // Even without a transport the event is still queued, with 0 for both limits.
    EXPECT_TRUE(adapter.requestContentBlockSizeSetup());
    EXPECT_EQ(events(adapter), (std::vector<std::string> {"setup 2 0 0"}));
}

// An answer that merely opens a bundle gives the sender nothing to take, so it must not end the
// wait; waking it would only lead to an empty look.
TEST_F(KivpSessionResponderTest, TheSenderWaitsOnlyWhileNoMessageCameSinceItLastLooked) {
    const std::vector<kiv_testing::KivdSenderWaitStep> steps = {
        {"nothing queued", [] {}, true},
        {"an answer that only starts a bundle",
         [this] { ASSERT_TRUE(adapter.respondFileToConfirm(7, 0, 0, 0)); }, true},
        {"its bundle flushed", [this] { adapter.flushFileResponses(); }, false},
        {"a write-started answer, which leaves at once",
         [this] { ASSERT_TRUE(adapter.respondFileToWriteStarted(8, 0, 1)); }, false},
        {"the sender took them", [this] {
             // Two looks are needed because two messages are waiting: the flushed bundle and the
             // write-started answer, which came after the flush and so travels alone. Only then
             // may the sender wait again.
             EXPECT_TRUE(next(adapter).fileResponse);
             EXPECT_TRUE(next(adapter).fileResponse);
         }, true},
        {"the source list finished", [this] { adapter.requestSourceFinished(); }, false},
    };
    // The steps run in order on one adapter and each builds on the queues the previous one left.
    // The last member of a step tells whether the sender is expected to wait after it.
    kiv_testing::expectSenderWaits(clock, adapter, steps);
}

}  // namespace
