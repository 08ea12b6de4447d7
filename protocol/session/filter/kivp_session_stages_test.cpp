// The four stage threads between two real halves over a TCP pair on 127.0.0.1.

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "protocol/session/kivp_session_halves_test.h"
#include "testing/kivt_wait_watch.h"
#include "transport/kivt_clock.h"

namespace {

using namespace kiv_testing::halves;

// The flags stand in the order header security, content security, header compression, content
// compression. The nine mixes hold each flag alone, the pairs of one kind, the two crossed pairs,
// where security and compression cover different messages, and all four together.
const std::vector<Mix> MIXES {
    {true, false, false, false},  {false, true, false, false}, {true, true, false, false},
    {false, false, true, false},  {false, false, false, true}, {false, false, true, true},
    {true, false, false, true},   {false, true, true, false},  {true, true, true, true},
};

// Builds the trace label of a mix, with a dash for a flag that is off: {true, false, false, true}
// gives "security h- compression -c".
std::string nameOf(const Mix& m) {
    return std::string("security ") + (m.headerSecurity ? "h" : "-") + (m.contentSecurity ? "c" : "-") +
           " compression " + (m.headerCompression ? "h" : "-") + (m.contentCompression ? "c" : "-");
}

// Both halves send one message of each kind at the same time. The test then compares what was
// handed to the receiving side, in order, with what was sent, and checks that the threads end
// quickly in every mix.
TEST(KivpSessionStagesTest, EveryKindCrossesBothWaysOnceAndInOrderInEachMix) {
    for (const Mix& mix : MIXES) {
        SCOPED_TRACE(nameOf(mix));
        kiv_testing::KivtTcpPair pair;
        Half client(false, pair.takeClient(), mix);
        // The pair gives up its client descriptor but only lends the server one, so the server
        // half gets a duplicate of its own to close.
        Half server(true, dup(pair.server()), mix);
        std::vector<KivpMessage*> toServer = everyKind(1);
        std::vector<KivpMessage*> toClient = everyKind(2);
        // The kinds are noted before the messages are handed to the scripts, because from then on
        // the messages belong to the transfer and may be released at any moment.
        const std::vector<std::string> kinds = kindsOf(toServer);
        client.script.add(toServer);
        server.script.add(toClient);
        client.channel->begin();
        server.channel->begin();
        // Arrival and completion are counted by different threads, so all four counters have to
        // reach the number of kinds before the lists are compared. The counters are printed on
        // failure to show which direction stopped.
        EXPECT_TRUE(eventually([&] {
            return server.script.notified.load() >= static_cast<int>(kinds.size()) &&
                   client.script.notified.load() >= static_cast<int>(kinds.size()) &&
                   client.script.completed.load() >= static_cast<int>(kinds.size()) &&
                   server.script.completed.load() >= static_cast<int>(kinds.size());
        })) << server.script.notified << " " << client.script.notified << " " << client.script.completed << " "
            << server.script.completed << " failed " << client.script.failed << " " << server.script.failed;
        EXPECT_EQ(server.script.receivedKinds(), kinds);
        EXPECT_EQ(client.script.receivedKinds(), kinds);
        {
            // The two lists belong to different halves whose threads may still run. scoped_lock
            // takes both mutexes without a deadlock, whatever order other threads lock them in.
            std::scoped_lock lock(server.script.mutex, client.script.mutex);
            // The length the receiver notes for each message must equal the one the sender noted
            // at completion, position by position, also where the message travelled encrypted or
            // compressed.
            EXPECT_EQ(server.script.receivedLengths, client.script.completedLengths);
        }
        // Once per plain or rebuilt message; plain ones are reported on arrival, before the stages.
        std::vector<std::string> reported = server.listener.kinds();
        std::vector<std::string> expected = kinds;
        // Plain messages are reported ahead of those that still have to pass a stage, so the order
        // of the reports depends on the mix. Sorting both lists checks that each kind is reported
        // exactly once and leaves the order out.
        std::sort(reported.begin(), reported.end());
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(reported, expected);
        // The time is taken before both ends are shut down, so the five seconds below cover all
        // the joins of the two halves together.
        const auto ending = std::chrono::steady_clock::now();
        EXPECT_EQ(client.script.failed.load(), 0);
        client.channel->end();
        server.channel->end();
        EXPECT_TRUE(client.channel->getSender()->isFinished());
        EXPECT_TRUE(server.channel->getReceiver()->isFinished());
        EXPECT_LT(std::chrono::steady_clock::now() - ending, std::chrono::seconds(5));
    }
}

// What one half puts on the wire, read by a bare end point on the other descriptor: the kind of
// each message as it travels and the kind it carries.
struct WireRecord {
    // The kind seen before anything is decoded: "secure", "compressed", or the plain kind itself.
    std::string outer;
    // Empty for a plain message. Otherwise the kinds found inside, from the outside in and joined
    // by a slash, such as "compressed/request" for a request that was compressed and then
    // encrypted.
    std::string inner;
};

// Reads up to count messages and undoes their layers by hand: decrypts a secure one, then inflates
// what came out, or the outer message itself, if it is compressed. An early end of the stream
// returns the records read so far, so the caller's comparison shows what is lacking.
std::vector<WireRecord> readWire(int fd, size_t count) {
    std::unique_ptr<_kiv::transport::KivtTxCtrlEndPoint> peer(_kiv::transport::KivtTxCtrlEndPoint::createWithSocket(fd, false));
    peer->setTimeout(10, 10);
    const Bytes key = dataKey();
    const Bytes aad = aaData();
    std::unique_ptr<Filter> decryptor(
        Filter::createDecryptionIOFilter(AES256_CBC_HMAC, key.data(), key.size(), SHA256, false, aad.data(), aad.size()));
    std::unique_ptr<Filter> inflater(Filter::createDecompressionIOFilter());
    std::vector<WireRecord> records;
    while (records.size() < count) {
        KivpRequestMessage* request = nullptr;
        KivpResponseMessage* response = nullptr;
        KivpFileRequestMessage* fileRequest = nullptr;
        KivpFileResponseMessage* fileResponse = nullptr;
        KivpFileSyncRequestMessage* fileSyncRequest = nullptr;
        KivpFileSyncResponseMessage* fileSyncResponse = nullptr;
        KivpDataChunkMessage* dataChunk = nullptr;
        KivpTextBlockMessage* textBlock = nullptr;
        KivpSignalMessage* signal = nullptr;
        KivpNopMessage* nop = nullptr;
        KivpCompressedMessage* compressed = nullptr;
        KivpSecureMessage* secure = nullptr;
        // Out-slots and flag are declared inside the loop, so each pass starts from null and a
        // message of the previous pass, already freed by then, cannot be picked up again.
        bool endOfStream = false;
        peer->receiveNextMessage({.request = &request,
                                  .response = &response,
                                  .fileRequest = &fileRequest,
                                  .dataChunk = &dataChunk,
                                  .fileResponse = &fileResponse,
                                  .fileSyncRequest = &fileSyncRequest,
                                  .fileSyncResponse = &fileSyncResponse,
                                  .textBlock = &textBlock,
                                  .signal = &signal,
                                  .nop = &nop,
                                  .compressed = &compressed,
                                  .secure = &secure},
                                 &endOfStream);
        if (endOfStream) {
            break;
        }
        std::unique_ptr<KivpMessage> outer;
        // The message arrives in the slot of its kind. Going through all twelve finds it without
        // repeating the handling per type, and outer becomes its owner.
        for (KivpMessage* m : std::vector<KivpMessage*> {request, response, fileRequest, fileResponse, fileSyncRequest,
                                                         fileSyncResponse, dataChunk, textBlock, signal, nop,
                                                         compressed, secure}) {
            if (m != nullptr) {
                outer.reset(m);
            }
        }
        WireRecord record {kindOf(outer.get()), ""};
        std::unique_ptr<KivpMessage> inner;
        if (outer->isSecure()) {
            // One decryptor serves the whole loop and is given the next secure message before each
            // rebuild. Compressed inner messages are allowed here, since a compressed message
            // travels inside the secure one.
            decryptor->getDecryptionFilter()->setEncrypted(static_cast<KivpSecureMessage*>(outer.get()));
            inner.reset(KivpSessionFilterUtil::rebuild(decryptor.get(), true, "test", "eos", "unknown"));
            record.inner = kindOf(inner.get());
        }
        // Points into outer or inner without owning it; both live to the end of the pass, so the
        // compressed bytes stay readable while they are inflated.
        KivpMessage* maybeCompressed = inner != nullptr ? inner.get() : outer.get();
        if (maybeCompressed->isCompressed()) {
            inflater->getDecompressionFilter()->setCompressed(static_cast<KivpCompressedMessage*>(maybeCompressed));
            // Compression may not be nested: a compressed message inside a compressed one would
            // raise "unknown" here.
            std::unique_ptr<KivpMessage> inflated(
                KivpSessionFilterUtil::rebuild(inflater.get(), false, "test", "eos", "unknown"));
            // The slash is added only when a secure layer was noted before. Compression alone
            // gives "request", both layers give "compressed/request".
            record.inner += (record.inner.empty() ? "" : "/") + kindOf(inflated.get());
        }
        records.push_back(record);
    }
    return records;
}

// Only the sending half is real; the other end of the socket is read raw, so the test sees the
// layers as they travel. The request stands for the messages ruled by the header flags, the data
// chunk and the text block for those ruled by the content flags.
TEST(KivpSessionStagesTest, TheFlagsChooseWhatIsProtectedAndWhatIsCompressed) {
    struct Case {
        Mix mix;
        // outer kind and what it carries, for a request, a data chunk and a text block
        std::vector<std::string> wire;
    };
    const std::vector<Case> cases {
        {{true, false, false, false}, {"secure:request", "single_data_chunk:", "single_text_block:"}},
        {{false, true, false, false}, {"request:", "secure:single_data_chunk", "secure:single_text_block"}},
        {{false, false, true, false}, {"compressed:request", "single_data_chunk:", "single_text_block:"}},
        {{false, false, false, true}, {"request:", "compressed:single_data_chunk", "compressed:single_text_block"}},
        // Every compressed message is encrypted, whichever security flag is on.
        {{true, false, false, true},
         {"secure:request", "secure:compressed/single_data_chunk", "secure:compressed/single_text_block"}},
        {{false, true, true, false}, {"secure:compressed/request", "secure:single_data_chunk", "secure:single_text_block"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(nameOf(c.mix));
        kiv_testing::KivtTcpPair pair;
        Half client(false, pair.takeClient(), c.mix);
        std::vector<KivpMessage*> all = everyKind(3);
        std::vector<KivpMessage*> picked;
        // Only three kinds are sent. The others were created by everyKind() as well and must be
        // released here, because no script takes them over.
        for (KivpMessage*& m : all) {
            if (m->isRequest() || m->isSingleDataChunk() || m->isSingleTextBlock()) {
                picked.push_back(m);
            } else {
                KivpSessionFilterUtil::release(m);
            }
        }
        client.script.add(picked);
        client.channel->begin();
        std::vector<std::string> wire;
        for (const WireRecord& r : readWire(pair.server(), picked.size())) {
            wire.push_back(r.outer + ":" + r.inner);
        }
        EXPECT_EQ(wire, c.wire);
        // Waiting for the three completions lets the sender finish its reports before the channel
        // is ended, which would otherwise race with them.
        EXPECT_TRUE(eventually([&] { return client.script.completed.load() == 3; }));
        client.channel->end();
    }
}

// Each case sends one message that the receiving half must refuse, followed by a correct one. The
// expected outcome is the same for all: a reset signal to the peer, an aborted session with the
// same reason, a log line naming the cause, and nothing handed to the script.
TEST(KivpSessionStagesTest, ABadPeerEndsTheSessionWithAnInternalErrorAndAResetSignal) {
    struct Case {
        const char* name;
        Mix mix;
        std::function<Bytes()> bytes;
        // Text that must appear in the log. It tells the cases apart, since the reason sent to the
        // peer is the same in all of them.
        const char* logged;
    };
    const std::vector<Case> cases {
        {"welcome inside a secure message", {true, true, false, false},
         [] {
             std::unique_ptr<KivpWelcomeMessage> welcome(KivpWelcomeMessage::createInstance(false));
             auto e = encryptor();
             return wireOf(*welcome, e.get());
         },
         // The inner header is refused as it is read, before its kind is looked at.
         "_kiv::proto::KivpException @ _kiv::proto::filter::KivpSessionDecrypter"},
        {"flipped MAC byte", {true, true, false, false},
         [] {
             std::unique_ptr<KivpRequestMessage> request(KivpRequestMessage::createInstance(false));
             request->setOperationSequence(SEQ);
             auto e = encryptor();
             Bytes bytes = wireOf(*request, e.get());
             // One bit of the last byte on the wire is flipped, which keeps the length and the
             // header intact, so the message is read completely and only the check of its MAC
             // fails.
             bytes.back() ^= 0x01;
             return bytes;
         },
         "MAC in secure message is invalid."},
        {"plain request in a header-secure session", {true, false, false, false},
         [] {
             std::unique_ptr<KivpRequestMessage> request(KivpRequestMessage::createInstance(false));
             request->setOperationSequence(SEQ);
             return wireOf(*request);
         },
         "Unprotected message in a protected session."},
        {"plain data chunk in a content-secure session", {false, true, false, false},
         [] {
             std::unique_ptr<KivpSingleDataChunkMessage> chunk(KivpSingleDataChunkMessage::createInstance(1));
             chunk->setOperationSequence(SEQ);
             return wireOf(*chunk);
         },
         "Unprotected message in a protected session."},
        {"empty inflated bytes", {false, false, true, true},
         [] {
             std::unique_ptr<KivpCompressedMessage> compressed(
                 KivpCompressedMessage::createInstance(KivpMessageHeader::createInstance(false), nullptr));
             // An empty zlib stream.
             static const uint8_t empty[] = {0x78, 0x9c, 0x03, 0x00, 0x00, 0x00, 0x00, 0x01};
             // The message gets a heap copy because the bytes themselves are static and could not
             // be freed by whoever ends up with the buffer.
             void* copy = std::malloc(sizeof(empty));
             std::memcpy(copy, empty, sizeof(empty));
             compressed->setCompressedBufferPtr(sizeof(empty), copy);
             compressed->getHeader()->setNonEncodedCommandType(0);
             return wireOf(*compressed);
         },
         "Unexpected end of stream in decompressing message."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The capture is set up before the half starts, so that lines logged by its threads from
        // the first moment are kept.
        KivpLogCapture capture;
        BadPeer peer(c.mix);
        peer.write(c.bytes());
        // A good message after the bad one reaches no driver.
        std::unique_ptr<KivpRequestMessage> after(KivpRequestMessage::createInstance(false));
        after->setOperationSequence(SEQ);
        auto e = encryptor();
        // The second message is encrypted when the mix uses security. It is thus correct for this
        // session, and its absence below can only come from the failure before it.
        peer.write(c.mix.secure() ? wireOf(*after, e.get()) : wireOf(*after));
        EXPECT_EQ(peer.resetReason(), 0xFFFE);
        EXPECT_TRUE(eventually([&] { return peer.half->handler->isAborted(); }));
        EXPECT_EQ(peer.half->handler->getAbortReason(), 0xFFFE);
        // On failure only the captured lines that mention an exception are printed, which shows
        // what was raised in place of the expected cause.
        EXPECT_TRUE(capture.contains(c.logged)) << [&] {
            std::string all;
            for (const std::string& line : capture.taken()) {
                if (line.find("Exception") != std::string::npos) {
                    all += line + "\n";
                }
            }
            return all;
        }();
        // The channel is ended before the script is examined, so a message still on its way
        // through the stages would have had its chance to arrive.
        peer.half->channel->end();
        EXPECT_TRUE(peer.half->script.receivedKinds().empty());
    }
}

// The signal is sent in clear although both security flags are on. Unlike the plain request in the
// test above it is accepted, and the session takes over the reason it carries, 0x9FFD, in place of
// the internal error 0xFFFE.
TEST(KivpSessionStagesTest, APeersPlainAbortSignalEndsTheSessionWithItsReason) {
    BadPeer peer({true, true, false, false});
    std::unique_ptr<KivpSignalMessage> abort(KivpSignalMessage::createInstance(0x9FFD, true));
    peer.write(wireOf(*abort));
    EXPECT_TRUE(eventually([&] { return peer.half->handler->isAborted(); }));
    EXPECT_EQ(peer.half->handler->getAbortReason(), 0x9FFD);
    peer.half->channel->end();
}

// An encryption stage on its own, fed by a half's handler; nothing takes from its queue.
struct LoneEncrypter {
    // The order of the members matters: half takes its descriptor from pair, and stage works with
    // the handler of half. They are destroyed in reverse, so the stage goes first.
    kiv_testing::KivtTcpPair pair;
    Half half;
    std::unique_ptr<_kiv::proto::filter::KivpSessionEncrypter> stage;
    // Header security is on throughout. contentSecurity decides whether data chunks are encrypted
    // or pass through the stage in clear.
    explicit LoneEncrypter(bool contentSecurity) : half(false, pair.takeClient(), {true, contentSecurity, false, false}) {
        const Bytes key = dataKey();
        const Bytes aad = aaData();
        stage.reset(_kiv::proto::filter::KivpSessionEncrypter::createInstance(
            half.handler.get(), nullptr, nullptr, true, contentSecurity, AES256_CBC_HMAC, key.data(), key.size(),
            SHA256, false, aad.data(), aad.size()));
    }
    // Stops the thread before any member is destroyed, also when a failed ASSERT leaves the test
    // early. Tests that already halted and joined the stage run both calls a second time.
    ~LoneEncrypter() {
        stage->halt();
        stage->join();
    }
};

TEST(KivpSessionStagesTest, IdleWaitsBackOffOnTheClockAndRestartAfterWork) {
    kiv_testing::KivpSyntheticClock clock;
    LoneEncrypter lone(false);
    {
        std::lock_guard<std::mutex> lock(lone.half.script.mutex);
        // The script keeps the request back until the stage has waited ten times, long enough for
        // the back-off to reach its bound and stay there for three waits.
        lone.half.script.holdUntilWaits = 10;
    }
    std::unique_ptr<KivpRequestMessage> request(KivpRequestMessage::createInstance(false));
    request->setOperationSequence(SEQ);
    lone.half.script.add({request.release()});
    EXPECT_EQ(lone.stage->getThroughputOfContent(), 0.0F);
    lone.stage->start();
    ASSERT_TRUE(eventually([&] {
        std::lock_guard<std::mutex> lock(lone.half.script.mutex);
        // Ten waits before the request and three after it are enough to see the restart.
        return lone.half.script.waits.size() >= 13;
    }));
    lone.stage->halt();
    lone.stage->join();
    std::vector<int> waits;
    {
        std::lock_guard<std::mutex> lock(lone.half.script.mutex);
        // The stage goes on waiting until the halt takes effect, so there may be more than 13
        // entries; only the first 13 are fixed.
        waits.assign(lone.half.script.waits.begin(), lone.half.script.waits.begin() + 13);
    }
    // The ten waits climb from 0 to 64000. After the request was handled the sequence goes on with
    // 1000, not with 0 and not with another 64000.
    EXPECT_EQ(waits, (std::vector<int> {0, 1000, 2000, 4000, 8000, 16000, 32000, 64000, 64000, 64000, 1000, 2000, 4000}));
    // The request it made secure was never taken: given up with the halt, and reported once.
    EXPECT_EQ(lone.half.script.failed.load(), 1);
    EXPECT_TRUE(lone.stage->isFinished());
}

// Fills the queue of a stage from which nobody takes, then halts it while one more message is
// waiting for room. Each message has to be reported as failed exactly once, whether it was queued
// or still waiting.
TEST(KivpSessionStagesTest, HaltWithAFullQueueGivesTheWaitingMessageUpOnce) {
    kiv_testing::KivpSyntheticClock clock;
    KivpLogCapture capture;
    LoneEncrypter lone(false);  // data chunks pass in clear: only the queue's bound matters
    std::vector<KivpMessage*> chunks;
    for (int i = 0; i < 5; ++i) {
        auto* chunk = KivpSingleDataChunkMessage::createInstance(1);
        // Each chunk carries 5 MiB, so four of them put 20 MiB into the queue and the fifth finds
        // no room.
        chunk->setData(0, 5 * 1024 * 1024, heapCopy(5 * 1024 * 1024, 1), 0, false, 0);
        chunk->setOperationSequence(SEQ);
        chunks.push_back(chunk);
    }
    lone.half.script.add(chunks);
    lone.stage->start();
    // Four are queued; the fifth waits for room in steps of the default wait.
    ASSERT_TRUE(eventually([&] {
        for (long long wait : clock.waits()) {
            // A wait of 16000 on the synthetic clock is the sign that the stage is blocked on the
            // full queue; halting earlier would test only the queued messages.
            if (wait == 16000) {
                return true;
            }
        }
        return false;
    }));
    lone.stage->halt();
    // The synthetic clock runs on while this thread is descheduled, so count waits after the halt
    // rather than time before it: the one in progress may finish, no further one starts.
    const size_t waitsAtHalt = clock.waits().size();
    lone.stage->join();
    EXPECT_LE(clock.waits().size() - waitsAtHalt, 2U);
    // The log line proves that the fifth message was given up out of the wait for room, and did
    // not slip into the queue.
    EXPECT_TRUE(capture.contains("offer_msg skipping due to halt"));
    EXPECT_EQ(lone.half.script.failed.load(), 5);  // the waiting one and the four queued, once each
    EXPECT_EQ(lone.half.script.completed.load(), 0);
}

// Once encrypted or compressed, a data chunk's plaintext is not needed: only its pieces' sequence,
// offset and length are, to report it sent. What crosses must still bring back every byte.
TEST(KivpSessionStagesTest, AnEncodedDataChunkGivesItsPlaintextBackBeforeItIsSent) {
    // The place of one piece in a file: what must survive in the source message after its
    // plaintext is gone.
    struct Piece {
        uint32_t sequence;
        uint64_t offset;
        size_t length;
    };
    struct Case {
        const char* name;
        bool encryption;
        bool compression;
        std::vector<Piece> pieces;  // one: a single data chunk; more: a multiple one
    };
    const std::vector<Case> cases {
        {"single, encrypted", true, false, {{3, 4096, 70000}}},
        {"single, compressed and encrypted", true, true, {{3, 0, 70000}}},
        {"single, compressed", false, true, {{4, 1 << 20, 5000}}},
        {"multiple, encrypted", true, false, {{50, 0, 40}, {51, 1 << 20, 3000}, {51, (1 << 20) + 3000, 1}}},
        {"multiple, compressed and encrypted", true, true, {{50, 0, 40}, {52, 8, 9000}}},
        {"multiple, compressed", false, true, {{60, 0, 100}, {61, 0, 20000}}},
    };
    // Both ends are built from the same key and additional data, since the test itself decrypts
    // what the stage has encrypted.
    const Bytes key = dataKey();
    const Bytes aad = aaData();
    // heapCopy() with the same length and seed yields the same bytes, so the expected content can
    // be made a second time without touching the buffer handed to the message.
    const auto bytesOf = [](size_t length, uint8_t seed) {
        auto* copy = static_cast<uint8_t*>(heapCopy(length, seed));
        Bytes bytes(copy, copy + length);
        std::free(copy);
        return bytes;
    };
    using Encrypter = _kiv::proto::filter::KivpSessionEncrypter;
    using Compressor = _kiv::proto::filter::KivpSessionCompressor;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        kiv_testing::KivtTcpPair pair;
        Half half(false, pair.takeClient(), {c.encryption, c.encryption, false, c.compression});
        std::unique_ptr<Encrypter> encrypter;
        std::unique_ptr<Compressor> compressor;
        if (c.encryption) {
            encrypter.reset(Encrypter::createInstance(half.handler.get(), nullptr, nullptr, true, true,
                                                      AES256_CBC_HMAC, key.data(), key.size(), SHA256, false,
                                                      aad.data(), aad.size()));
            if (c.compression) {
                // With both layers the encrypter creates the compressor in front of it. A chunk
                // then goes from the handler through the compressor to the encrypter, and only the
                // last stage is asked for the result.
                compressor.reset(encrypter->createCompressionFilter(true, true, LEVEL_DEFAULT));
            }
        } else {
            // Without encryption the compressor stands alone. The typed null pointer says which
            // overload is meant, as a bare nullptr would not name the type.
            compressor.reset(Compressor::createInstance(half.handler.get(), nullptr,
                                                        static_cast<_kiv::proto::KivpSessionSender*>(nullptr), true,
                                                        true, LEVEL_DEFAULT));
        }
        std::vector<Bytes> expected;
        KivpMessage* message = nullptr;
        if (c.pieces.size() > 1) {
            auto* chunks = KivpMultipleDataChunkMessage::createInstance();
            for (size_t i = 0; i < c.pieces.size(); ++i) {
                const Piece& p = c.pieces[i];
                chunks->setFileSequence(p.sequence);
                // Each piece gets its own seed, i + 1, so pieces that changed places or were mixed
                // up give different bytes and fail the comparison.
                chunks->setData(p.offset, p.length, heapCopy(p.length, static_cast<uint8_t>(i + 1)), 0, false, 0);
                // Closes the current piece before the next one is set. The case with sequence 51
                // twice needs this: its second piece starts at 1048576 + 3000, right where the
                // first one ends, and must still count as a piece of its own.
                chunks->fixDataChunkSlice();
                expected.push_back(bytesOf(p.length, static_cast<uint8_t>(i + 1)));
            }
            message = chunks;
        } else {
            const Piece& p = c.pieces[0];
            auto* chunk = KivpSingleDataChunkMessage::createInstance(p.sequence);
            chunk->setData(p.offset, p.length, heapCopy(p.length, 1), 0, false, 0);
            expected.push_back(bytesOf(p.length, 1));
            message = chunk;
        }
        message->setOperationSequence(SEQ);
        half.script.add({message});
        if (compressor) {
            compressor->start();
        }
        if (encrypter) {
            encrypter->start();
        }
        std::unique_ptr<KivpMessage> sent;
        KivpMessage* source = nullptr;
        if (encrypter) {
            KivpSecureMessage* secure = nullptr;
            // nextMessage() returns the number of messages handed out; it gives 0 until the stage
            // thread has finished the chunk, so it is polled.
            ASSERT_TRUE(eventually([&] { return encrypter->nextMessage({.secure = &secure}) == 1; }));
            sent.reset(secure);
            // The source is read from the message that would go to the wire. It is a plain
            // pointer, valid only as long as sent holds the secure message.
            source = secure->getSource();
            encrypter->halt();
            encrypter->join();
        } else {
            KivpCompressedMessage* compressed = nullptr;
            ASSERT_TRUE(eventually([&] { return compressor->nextMessage({.compressed = &compressed}) == 1; }));
            sent.reset(compressed);
            source = compressed->getSource();
        }
        // The compressor is stopped after the encrypter, which draws from it. Both threads have
        // ended before the source is examined.
        if (compressor) {
            compressor->halt();
            compressor->join();
        }

        // Even with both layers the source of the secure message is the original data chunk, not
        // the compressed message between them, so the sender can report the chunk itself.
        ASSERT_NE(dynamic_cast<KivpDataChunkMessage*>(source), nullptr);
        std::vector<std::tuple<uint32_t, uint64_t, uint64_t, const uint8_t*>> pieces;
        // A multiple chunk is read through its iterator, which is set back first because encoding
        // has already run through it. A single chunk has just one place to read.
        if (auto* chunks = dynamic_cast<KivpMultipleDataChunkMessage*>(source)) {
            chunks->resetIterator();
            while (chunks->hasNext()) {
                chunks->next();
                pieces.emplace_back(chunks->getFileSequence(), chunks->getDataOffset(), chunks->getDataLength(),
                                    chunks->getDataPtr());
            }
        } else {
            auto* chunk = static_cast<KivpSingleDataChunkMessage*>(source);
            pieces.emplace_back(chunk->getFileSequence(), chunk->getDataOffset(), chunk->getDataLength(),
                                chunk->getDataPtr());
        }
        // The count is asserted first, since the loop below indexes pieces by the positions of the
        // case.
        ASSERT_EQ(pieces.size(), c.pieces.size());
        for (size_t i = 0; i < c.pieces.size(); ++i) {
            const Piece& p = c.pieces[i];
            EXPECT_EQ(pieces[i], std::make_tuple(p.sequence, p.offset, uint64_t {p.length}, nullptr))
                << "piece " << i << ": its place kept, its plaintext given back";
        }

        std::unique_ptr<KivpMessage> inner;
        std::unique_ptr<Filter> decryptor(Filter::createDecryptionIOFilter(AES256_CBC_HMAC, key.data(), key.size(),
                                                                          SHA256, false, aad.data(), aad.size()));
        std::unique_ptr<Filter> inflater(Filter::createDecompressionIOFilter());
        // Walks inward through the layers without owning anything: first the sent message, then
        // the decrypted one, then the inflated one. The unique_ptrs around it keep each layer
        // alive while the next is read.
        KivpMessage* crossed = sent.get();
        if (c.encryption) {
            decryptor->getDecryptionFilter()->setEncrypted(static_cast<KivpSecureMessage*>(crossed));
            inner.reset(KivpSessionFilterUtil::rebuild(decryptor.get(), true, "test", "eos", "unknown"));
            ASSERT_NE(inner, nullptr);
            crossed = inner.get();
        }
        std::unique_ptr<KivpMessage> inflated;
        if (c.compression) {
            // Shows that the chunk really was compressed, and guards the cast in the next line.
            ASSERT_TRUE(crossed->isCompressed());
            inflater->getDecompressionFilter()->setCompressed(static_cast<KivpCompressedMessage*>(crossed));
            inflated.reset(KivpSessionFilterUtil::rebuild(inflater.get(), false, "test", "eos", "unknown"));
            ASSERT_NE(inflated, nullptr);
            crossed = inflated.get();
        }
        std::vector<Bytes> arrived;
        if (auto* chunks = dynamic_cast<KivpMultipleDataChunkMessage*>(crossed)) {
            chunks->resetIterator();
            while (chunks->hasNext()) {
                chunks->next();
                arrived.emplace_back(chunks->getDataPtr(), chunks->getDataPtr() + chunks->getDataLength());
            }
        } else if (auto* chunk = dynamic_cast<KivpSingleDataChunkMessage*>(crossed)) {
            arrived.emplace_back(chunk->getDataPtr(), chunk->getDataPtr() + chunk->getDataLength());
        }
        // Comparing whole vectors checks the number of pieces, their order and every byte. Had the
        // plaintext been given back too early, the encoded message could not reproduce it.
        EXPECT_EQ(arrived, expected);
    }
}

// Checks what the stages refuse when they are put together: null arguments, a second stage in
// front, limits without a channel and a message filter of the wrong direction. No thread is
// started, so each refusal comes straight out of the call.
TEST(KivpSessionStagesTest, WiringRules) {
    kiv_testing::KivtTcpPair pair;
    Half half(false, pair.takeClient(), {false, false, false, false});
    const Bytes key = dataKey();
    const Bytes aad = aaData();
    std::unique_ptr<_kiv::proto::filter::KivpSessionEncrypter> encrypter(
        _kiv::proto::filter::KivpSessionEncrypter::createInstance(half.handler.get(), nullptr, nullptr, true, true,
                                                                   AES256_CBC_HMAC, key.data(), key.size(), SHA256,
                                                                   false, aad.data(), aad.size()));
    // Null is refused before the question whether the front is free, hence the null pointer
    // exception here and the illegal state further down.
    EXPECT_THROW(encrypter->setChannelBondingFilter(nullptr), lr::LuzoNullPointerException);
    std::unique_ptr<_kiv::proto::filter::KivpSessionCompressor> compressor(
        encrypter->createCompressionFilter(true, true, LEVEL_DEFAULT));
    // The encrypter can have one compressor in front; the first one stays in place after the
    // refusal.
    EXPECT_THROW(encrypter->createCompressionFilter(true, true, LEVEL_DEFAULT), lr::LuzoIllegalStateException);
    // Only the address of this int is used. The compressor already stands in front, so the call is
    // refused before the pointer could be followed.
    int notAFilter = 0;
    EXPECT_THROW(encrypter->setChannelBondingFilter(
                     reinterpret_cast<_kiv::proto::filter::KivpSessionChannelBondingFilter*>(&notAFilter)),
                 lr::LuzoIllegalStateException);
    EXPECT_THROW(encrypter->setupMaxBufferSizeLimit(1048576, 1), lr::LuzoIllegalStateException);  // no channel
    // Nothing has been converted yet, so the time is 0 and the division is skipped.
    EXPECT_EQ(encrypter->getThroughputOfContent(), 0.0F);
    EXPECT_EQ(compressor->getThroughputOfContent(), 0.0F);

    // The session's own filter must be the kind the stage works with.
    std::unique_ptr<Filter> decrypting(
        Filter::createDecryptionIOFilter(AES256_CBC_HMAC, key.data(), key.size(), SHA256, false, aad.data(), aad.size()));
    std::unique_ptr<Filter> encrypting = encryptor();
    struct Refusal {
        std::function<void()> call;
        std::string message;
    };
    // The filters are crossed on purpose: the encrypter gets the decrypting one and the decrypter
    // the encrypting one. The delete frees the stage in case the call is accepted after all.
    const std::vector<Refusal> refusals {
        {[&] { delete _kiv::proto::filter::KivpSessionEncrypter::createInstance(half.handler.get(), nullptr, nullptr, true, true, decrypting.get()); },
         "No encryption message filter was not found in an I/O filter supposed to be holding it."},
        {[&] { delete _kiv::proto::filter::KivpSessionDecrypter::createInstance(half.handler.get(), nullptr, nullptr, true, true, encrypting.get()); },
         "No decryption message filter was not found in an I/O filter supposed to be holding it."},
    };
    KivpLogCapture capture;
    for (const Refusal& r : refusals) {
        SCOPED_TRACE(r.message);
        try {
            r.call();
            ADD_FAILURE() << "accepted";
        } catch (const lr::LuzoIllegalArgumentException& e) {
            EXPECT_EQ(e.getMessage(), r.message);
        }
    }
    EXPECT_TRUE(capture.contains("Internal error."));
    // A null filter is told apart from a filter of the wrong kind by the type of the exception.
    EXPECT_THROW(_kiv::proto::filter::KivpSessionEncrypter::createInstance(half.handler.get(), nullptr, nullptr, true,
                                                                           true, nullptr),
                 lr::LuzoNullPointerException);

    // A compressed message handed straight to a decryption stage is an internal error.
    std::unique_ptr<_kiv::proto::filter::KivpSessionDecrypter> decrypter(
        _kiv::proto::filter::KivpSessionDecrypter::createInstance(half.handler.get(), nullptr, nullptr, true, true,
                                                                   decrypting.get()));
    EXPECT_THROW(decrypter->notifyCompressed(
                     KivpCompressedMessage::createInstance(KivpMessageHeader::createInstance(false), nullptr)),
                 lr::LuzoRuntimeException);
    std::unique_ptr<_kiv::proto::filter::KivpSessionDecompressor> decompressor(decrypter->createDecompressionFilter(true, true));
    // The same rule on the inbound side: a decrypter passes its compressed messages to one
    // decompressor, and a second is refused.
    EXPECT_THROW(decrypter->createDecompressionFilter(true, true), lr::LuzoIllegalStateException);
}

using kiv_testing::WaitWatch;

// Covers the moment between the closing of the queue and the finished flag. The thread behind is
// woken by the close, sees the stage still running and waits again; it must then be woken a second
// time, by the finish, and not by running out of time.
TEST(KivpSessionStagesTest, AStageThatEndsWakesTheThreadWaitingBehindIt) {
    WaitWatch watch;
    LoneEncrypter lone(false);
    auto* chunk = KivpSingleDataChunkMessage::createInstance(1);
    chunk->setData(0, 64, heapCopy(64, 3), 0, false, 0);
    chunk->setOperationSequence(SEQ);
    lone.half.script.add({chunk});
    // The halted stage gives its queued message up after closing its queue and before it counts as
    // finished: the close wakes the waiter behind, which finds the stage still running and waits again.
    lone.half.script.onFail = [&] { EXPECT_TRUE(watch.awaitEntered(1)); };
    std::atomic<int> passes {0};
    // Waits as the sending thread behind the stage does, each wait long enough that only a notice ends it.
    std::thread behind([&] {
        // The thread registers itself, so that only its own waits are recorded and not those of
        // the stage.
        watch.watch(std::this_thread::get_id());
        while (!lone.stage->isFinished()) {
            // Two seconds per wait. A lost notice does not hang the test but shows up as a wait
            // that ended by its time limit.
            lone.stage->waitForNextMessage(2000000);
            ++passes;
        }
    });
    lone.stage->start();
    // Handed out, then queued: the stage asks its source again only after it queued the chunk.
    ASSERT_TRUE(eventually([&] {
        std::lock_guard<std::mutex> lock(lone.half.script.mutex);
        return lone.half.script.out.empty();
    }));
    size_t asked = 0;
    {
        std::lock_guard<std::mutex> lock(lone.half.script.mutex);
        // The number of waits is read only after the chunk has left the script. One further wait
        // then proves that the stage came back for more, with the chunk already in its queue.
        asked = lone.half.script.waitCount;
    }
    ASSERT_TRUE(eventually([&] {
        std::lock_guard<std::mutex> lock(lone.half.script.mutex);
        return lone.half.script.waitCount > asked;
    }));
    lone.stage->halt();
    lone.stage->join();
    behind.join();
    // The chunk was never taken by the thread behind, so it is given up once; this is also where
    // the onFail hook ran and held the stage until the waiter was waiting again.
    EXPECT_EQ(lone.half.script.failed.load(), 1);
    const std::vector<bool> endings = watch.endings();
    // Without at least one recorded wait the count below would be 0 for the wrong reason.
    ASSERT_FALSE(endings.empty());
    // Every wait of the thread behind ended by a notice, the last one by the stage's end.
    EXPECT_EQ(std::count(endings.begin(), endings.end(), false), 0);
}

// Both halves have far more to send than can cross before the shutdown. Either end may go first,
// and in both orders all stage threads have to finish and what arrived has to be an unbroken
// beginning of what was sent.
TEST(KivpSessionStagesTest, ShuttingEitherHalfDownMidTransferEndsEveryStageThread) {
    for (bool clientFirst : {true, false}) {
        SCOPED_TRACE(clientFirst ? "client first" : "server first");
        kiv_testing::KivtTcpPair pair;
        const Mix all {true, true, true, true};
        Half client(false, pair.takeClient(), all);
        Half server(true, dup(pair.server()), all);
        // Each round uses another seed, so the content changes while the sequence of kinds stays
        // the same.
        for (int round = 0; round < 40; ++round) {
            client.script.add(everyKind(static_cast<uint8_t>(round)));
            server.script.add(everyKind(static_cast<uint8_t>(round + 1)));
        }
        client.channel->begin();
        server.channel->begin();
        // More than 20 arrivals on each side show that every stage is running and messages are
        // moving both ways when the first half is ended.
        ASSERT_TRUE(eventually([&] { return server.script.notified.load() > 20 && client.script.notified.load() > 20; }));
        Half& first = clientFirst ? client : server;
        Half& second = clientFirst ? server : client;
        // The second half loses its peer while it still sends and receives, so its stages have to
        // end after a broken connection as well as after a plain request to stop.
        first.channel->end();
        second.channel->end();
        for (Half* half : {&client, &server}) {
            // With all four flags on each half runs six threads: sender, receiver and the four
            // stages. end() must have waited for all of them, as the flags are read without
            // polling.
            EXPECT_TRUE(half->channel->getSender()->isFinished());
            EXPECT_TRUE(half->channel->getReceiver()->isFinished());
            EXPECT_TRUE(half->channel->encrypter()->isFinished());
            EXPECT_TRUE(half->channel->decrypter()->isFinished());
            EXPECT_TRUE(half->channel->compressor()->isFinished());
            EXPECT_TRUE(half->channel->decompressor()->isFinished());
        }
        // What was received arrived in the order sent, whatever was cut off.
        const std::vector<std::string> received = server.script.receivedKinds();
        // Made only to learn the order of the kinds, then released, since it is never sent.
        std::vector<KivpMessage*> sample = everyKind(0);
        const std::vector<std::string> kinds = kindsOf(sample);
        for (KivpMessage* m : sample) {
            KivpSessionFilterUtil::release(m);
        }
        std::vector<std::string> sent;
        for (int round = 0; round < 40; ++round) {
            // The expected sequence is the list of kinds repeated 40 times, as the seed of a round
            // does not change which kinds it holds.
            sent.insert(sent.end(), kinds.begin(), kinds.end());
        }
        // Checked before the comparison, because std::equal reads as many elements from sent as
        // received has and would run past the end of a shorter list.
        ASSERT_LE(received.size(), sent.size());
        EXPECT_TRUE(std::equal(received.begin(), received.end(), sent.begin()));
    }
}

}  // namespace
