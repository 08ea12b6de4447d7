#pragma once

// The sending side's requester, generator and supplier over a real manager and the real sending
// adapter of a negotiated push, with a small test peer in place of the receiving half: it reads
// what the adapter queued (file requests and data chunks), answers the requests through the
// requester's notifyFileResponse as the test says and acknowledges every file whose last chunk it
// saw. Steps run on the test's thread (pump) or on the modules' own threads (start).

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "foundation/log/luzo_output_log.h"
#include "protocol/messages/kivp_data_chunk_messages.h"
#include "protocol/messages/kivp_file_sync_messages.h"
#include "protocol/messages/kivp_multiple_file_request_message.h"
#include "protocol/messages/kivp_request_message.h"
#include "protocol/messages/kivp_signal_message.h"
#include "protocol/session/evt/kivp_event.h"
#include "runtime/kiv_file.h"
#include "testing/temp_dir.h"
#include "testing/transfer/initiator/kivdti_test_support.h"
#include "testing/transfer/kivdt_recording_listener.h"
#include "testing/transfer/kivdt_scripted_questions.h"
#include "testing/transfer/kivdt_transfer_doubles.h"
#include "transfer/initiator/kivdi_transfer_output_listener_impl.h"
#include "transfer/initiator/kivdti_data_chunk_generator.h"
#include "transfer/initiator/kivdti_data_chunk_supplier.h"
#include "transfer/initiator/kivdti_file.h"
#include "transfer/initiator/kivdti_file_requester.h"
#include "transfer/initiator/kivdti_manager.h"
#include "transfer/point/kivn_transfer_listeners.h"
#include "transfer/session/kivd_transfer_session_operation_handler.h"
#include "transfer/session/kivp_session_initiator.h"

namespace kivdti_sending_test {

using ::_kiv::driver::KivdModuleState;
using ::_kiv::driver::transfer::initiator::KivdiTransferOutputListenerImpl;
using ::_kiv::driver::transfer::initiator::KivdtiDataChunkGenerator;
using ::_kiv::driver::transfer::initiator::KivdtiDataChunkSupplier;
using ::_kiv::driver::transfer::initiator::KivdtiFile;
using ::_kiv::driver::transfer::initiator::KivdtiFileRequester;
using ::_kiv::driver::transfer::initiator::KivdtiManager;
using ::_kiv::driver::transfer::session::KivpSessionInitiator_;

constexpr int PRE_CONFIRM = 1;
constexpr int CONFIRM = 2;
constexpr int ABORT = 4;

// The adapter with its event queue open to the test: the block size announcements.
class Adapter : public KivpSessionInitiator_ {
public:
    Adapter() : KivpSessionInitiator_(0, false, true) {}
    using KivpSessionInitiator_::_eventQueue;
};

struct RequestSeen {
    int type = 0;
    uint32_t sequence = 0;
    uint16_t reason = 0;
};

struct ChunkSeen {
    uint32_t sequence = 0;
    uint64_t offset = 0;
    uint64_t length = 0;
    bool fin = false;
    uint64_t finFileSize = 0;
    bool operation = false;
    uint32_t hole = 0;
    uint16_t digestLength = 0;
    uint16_t finDigestLength = 0;
    uint8_t extraFlags = 0;  // the expected receive buffer's kind bits
    std::string data;  // up to 64 bytes
    uint64_t bufferLength = 0;  // the aligned buffer the bytes came in, 0 for a plain one
    bool carried = false;  // the chunk came with its bytes (a local copy's may stand for them)
};

struct Answer {
    Answer() = default;
    Answer(uint16_t reasonGiven, uint64_t positionGiven = 0) : reason(reasonGiven), position(positionGiven) {}
    uint16_t reason = 0;
    uint64_t position = 0;
    std::vector<uint8_t> attributes;
    uint8_t attributesType = 0;
};

// Records the file events with their sequences and the amounts written.
class Events : public kiv_testing::KivdtiRecordingListener {
public:
    using FileEvent = ::_kiv::driver::transfer::initiator::KivdtiFileEvent;
#define KIVDTI_SENDING_TEST_KEEP(name)                                                     \
    void name(FileEvent& event) override {                                                 \
        std::lock_guard<std::mutex> lock(mutex);                                           \
        seen.push_back({#name, event.getSequence(), event.getReason(), event.getSizeReadOrWrittenReceived()}); \
    }
    KIVDTI_SENDING_TEST_KEEP(fileOnAccepted)
    KIVDTI_SENDING_TEST_KEEP(fileOnReadFinished)
    KIVDTI_SENDING_TEST_KEEP(fileOnSupplyFinished)
    KIVDTI_SENDING_TEST_KEEP(fileOnWrittenReceived)
    KIVDTI_SENDING_TEST_KEEP(fileOnCompleted)
    KIVDTI_SENDING_TEST_KEEP(fileOnRejected)
    KIVDTI_SENDING_TEST_KEEP(fileOnError)
#undef KIVDTI_SENDING_TEST_KEEP
    void fileOnRead(FileEvent&) override {
        if (onRead) {
            onRead();
        }
    }
    // Run on the generator's thread after each chunk read.
    std::function<void()> onRead;

    struct Seen {
        std::string name;
        uint32_t sequence;
        uint16_t reason;
        int64_t amount;
    };
    // The events of that name, oldest first.
    std::vector<Seen> named(const std::string& name) const {
        std::lock_guard<std::mutex> lock(mutex);
        std::vector<Seen> out;
        for (const Seen& s : seen) {
            if (s.name == name) {
                out.push_back(s);
            }
        }
        return out;
    }
    // Completions, rejections and errors of the sequence.
    int results(uint32_t sequence) const {
        int count = 0;
        for (const char* name : {"fileOnCompleted", "fileOnRejected", "fileOnError"}) {
            for (const Seen& s : named(name)) {
                count += s.sequence == sequence ? 1 : 0;
            }
        }
        return count;
    }

    mutable std::mutex mutex;
    std::vector<Seen> seen;
};

class Pipeline {
public:
    using Clock = ::_kiv::transport::KivtClock;

    explicit Pipeline(Clock clock = &::_kiv::transport::KivtTimeSourceClock) : requester(clock) {
        client = kivdti_test::pushing();
        client.setInitialContentBlockSize(4096);
        client.setMaximumContentBlockSize(1 << 20);
    }
    // A run that resumes a previous one: the reader starts where the peer's answer says.
    void resuming() { client.setResuming(true, tmp.write("previous.kiv.in", ""), false); }
    Pipeline(const Pipeline&) = delete;
    Pipeline& operator=(const Pipeline&) = delete;
    ~Pipeline() {
        stop();
        if (stepper_.joinable()) {
            {
                std::lock_guard<std::mutex> lock(stepMutex_);
                quit_ = true;
            }
            stepCond_.notify_all();
            stepper_.join();
        }
        for (std::thread& thread : peers_) {
            if (thread.joinable()) {
                thread.join();
            }
        }
    }

    // Negotiates the push at the version and binds and sets up the three modules; the caller set
    // the client's settings before.
    void build(uint8_t version = kivdt_test::V2_3, uint64_t bufferSize = 0,
               kiv_testing::ScriptedFilter* filter = nullptr) {
        sending = std::make_unique<kivdti_test::Sending>(version);
        ASSERT_NO_FATAL_FAILURE(sending->negotiate(
            client, filter == nullptr ? nullptr
                                      : ::_kiv::node::KivnTransferHandlers::createInstance(
                                            nullptr, nullptr, filter, nullptr, nullptr, nullptr, nullptr, nullptr)));
        // The questions to the user are part of the run only when a test asks for them.
        delete sending->driver->getInitiator();
        delete sending->driver->getResponder();
        sending->driver.reset(kivdti_test::Sending::Driver::createInstance(
            sending->intercepter.get(), sending->peers.client.handler.get(), &sending->peers.client.properties,
            false, false, interactive, nullptr));
        if (skipSupplier) {
            sending->session().setOptions(::_kiv::driver::transfer::session::KivdTransferSessionOperationHandler::OPT_SKIP_SUPPLIER_);
        }
        // The session's buffer bounds the block sizes; a session always has one.
        sending->session().setBufferSize(bufferSize != 0 ? bufferSize : KivdtiManager::DEFAULT_DATA_BUFFER_CAPACITY_);
        adapter.setSessionDriver(&driverDouble);
        manager.bind(&adapter);
        manager.setDataChunkGeneratorState(generator.getState());
        manager.setDataChunkSupplierState(supplier.getState());
        manager.setFileFinderState(&finder);
        manager.setFileRequesterState(requester.getState());
        manager.setEventListener(&events);
        records.reset(LUZOLogHandlerCreate(tmp.file("records.out").c_str(), nullptr, 0, 1, 0, 0));
        ASSERT_NE(records, nullptr);
        output.setup(1, records.get(), nullptr, nullptr, "", "user", true, "", 0);
        manager.setOutputListener(&output);
        manager.setup(sending->driver.get(), client, nullptr);
        if (filter != nullptr) {
            manager.setFileFilterEventHandler(filter);
        }

        requester.setSessionInitiator(&adapter);
        requester.setManager(&manager);
        requester.setFinderState(&finder);
        generator.setSessionInitiator(&adapter);
        generator.setManager(&manager);
        generator.setFileQueueOnAccepted(requester.getFileQueueOnAccepted(), requester.getState());
        supplier.setSessionInitiator(&adapter);
        supplier.setManager(&manager);
        supplier.setDataChunkQueueOnPrevisouStage(generator.getDataChunkQueue(), generator.getState());
        requester.setup();
        generator.setup();
        if (!skipSupplier) {
            supplier.setup();
        }
        manager.notifyLoading();
        manager.notifyLoaded();
    }

    // An entry over the local path listed by the finder: in the manager's map and the waiting queue.
    KivdtiFile* list(const std::string& path, const std::string& specifier, bool asDirectory = false,
                     bool asLink = false, bool asDevice = false, bool asSpecial = false, bool enter = false,
                     bool exit = false) {
        std::unique_ptr<::_kiv::_rt::KivFile> local(::_kiv::_rt::KivFile::createInstance(path));
        // As the finder lists: the entry carries the status held while it was judged.
        local->holdStatus();
        KivdtiFile* file = KivdtiFile::createInstance(local.get(), manager.nextSequence(), specifier,
                                                      asLink ? "target" : "", false, true, asDirectory, asLink,
                                                      asDevice, asSpecial, 0, enter, exit, false);
        EXPECT_TRUE(manager.putFile(file));
        manager.notifyFileWaiting(file);
        EXPECT_TRUE(requester.getFileQueueOnWaiting()->offer(file));
        return file;
    }
    // A new local file of the bytes, listed.
    uint32_t listFile(const std::string& name, const std::string& bytes) {
        return list(tmp.write(name, bytes), name)->getSequence();
    }
    void listed() {
        finder.notifyState(KivdModuleState::PERFORMING);
        finder.notifyState(KivdModuleState::FINISHED);
    }

    // One step of each unfinished module, then the peer's turn. A step that waits for the adapter's
    // queues to empty (a module's end) is drained meanwhile.
    void cycle() {
        if (!requester.getState()->isFinished()) {
            _step([this] { lastRequester = requester.perform(); });
        }
        if (!generator.getState()->isFinished()) {
            _step([this] { generator.perform(); });
        }
        if (!skipSupplier && !supplier.getState()->isFinished()) {
            _step([this] { supplier.perform(); });
        }
        drain();
    }
    bool finished() {
        return requester.getState()->isFinished() && generator.getState()->isFinished() &&
               (skipSupplier || supplier.getState()->isFinished());
    }
    // Cycles until the three modules finished; false when they did not within the cycles.
    bool pump(int cycles = 10000) {
        for (int i = 0; i < cycles && !finished(); ++i) {
            cycle();
        }
        return finished();
    }

    // The modules on their own threads, with a peer thread answering and one draining the chunks,
    // as the session's receiving and sending threads would.
    void start() {
        threaded_ = true;
        supplier.start();
        generator.start();
        requester.start();
        peers_.emplace_back([this] {
            while (!stop_.load()) {
                drain();
                ::usleep(200);
            }
            drain();
        });
    }
    // Waits (bounded) for the three module threads to end.
    bool waitFinished(int seconds = 60) {
        for (int i = 0; i < seconds * 1000 && !finished(); ++i) {
            ::usleep(1000);
        }
        return finished();
    }
    // Ends the module threads, then the peer's after its last answers.
    void stop() {
        if (threaded_) {
            requester.stop();
            generator.stop();
            supplier.stop();
            requester.join();
            generator.join();
            supplier.join();
            threaded_ = false;
        }
        stop_.store(true);
        for (std::thread& thread : peers_) {
            if (thread.joinable()) {
                thread.join();
            }
        }
    }

    // The peer: takes everything the adapter queued, then answers.
    void drain() {
        std::lock_guard<std::mutex> lock(peerMutex_);
        std::vector<RequestSeen> toAnswer;
        std::vector<std::pair<uint32_t, uint64_t>> toAcknowledge;
        for (;;) {
            ::_kiv::proto::msg::KivpFileRequestMessage* fileRequest = nullptr;
            ::_kiv::proto::msg::KivpFileSyncResponseMessage* syncResponse = nullptr;
            ::_kiv::proto::msg::KivpDataChunkMessage* dataChunk = nullptr;
            ::_kiv::proto::msg::KivpRequestMessage* request = nullptr;
            ::_kiv::proto::msg::KivpSignalMessage* signal = nullptr;
            adapter.nextMessage(&fileRequest, &syncResponse, &dataChunk, &request, &signal);
            std::unique_ptr<::_kiv::proto::msg::KivpFileRequestMessage> fileRequestHeld(fileRequest);
            std::unique_ptr<::_kiv::proto::msg::KivpFileSyncResponseMessage> syncHeld(syncResponse);
            std::unique_ptr<::_kiv::proto::msg::KivpDataChunkMessage> chunkHeld(dataChunk);
            std::unique_ptr<::_kiv::proto::msg::KivpRequestMessage> requestHeld(request);
            std::unique_ptr<::_kiv::proto::msg::KivpSignalMessage> signalHeld(signal);
            if (!fileRequest && !syncResponse && !dataChunk && !request && !signal) {
                break;
            }
            if (fileRequest != nullptr) {
                _readRequests(*fileRequest, toAnswer);
            }
            if (dataChunk != nullptr) {
                _readChunks(*dataChunk, toAcknowledge);
            }
        }
        while (::_kiv::proto::evt::KivpEvent* event = adapter._eventQueue().poll()) {
            std::unique_ptr<::_kiv::proto::evt::KivpEvent> held(event);
            if (auto* size = dynamic_cast<::_kiv::proto::evt::KivpTxUnitSizeEvent*>(event)) {
                std::lock_guard<std::mutex> seenLock(seenMutex);
                blockSizesAnnounced.push_back({size->getType(), size->getSize()});
            }
        }
        for (const RequestSeen& seen : toAnswer) {
            std::optional<Answer> answer = answerFor(seen);
            if (answer) {
                respond(seen.sequence, answer->reason, answer->position, answer->attributesType,
                        answer->attributes);
            }
        }
        for (const auto& [sequence, size] : toAcknowledge) {
            if (acknowledgeFin) {
                acknowledge(sequence, size, true);
            }
        }
    }

    // The answer of the peer to a pre-confirm or confirm request: the test's rule, else go on.
    std::optional<Answer> answerFor(const RequestSeen& seen) {
        if (answer) {
            return answer(seen);
        }
        return Answer {};
    }
    void respond(uint32_t sequence, uint16_t reason, uint64_t position = 0, uint8_t attributesType = 0,
                 const std::vector<uint8_t>& attributes = {}) {
        requester.notifyFileResponse(sequence, reason, position, false, 0, attributesType,
                                     static_cast<uint16_t>(attributes.size()),
                                     attributes.empty() ? nullptr : attributes.data(), 0, 0, 0, nullptr);
    }
    void acknowledge(uint32_t sequence, uint64_t amount, bool finished) {
        requester.notifyFileResponse(sequence, 0, 0, finished, amount, 0, 0, nullptr, 0, 0, 0, nullptr);
    }

    std::vector<RequestSeen> requestsSeen() {
        std::lock_guard<std::mutex> lock(seenMutex);
        return requests;
    }
    std::vector<RequestSeen> requestsOf(int type) {
        std::vector<RequestSeen> out;
        for (const RequestSeen& r : requestsSeen()) {
            if (r.type == type) {
                out.push_back(r);
            }
        }
        return out;
    }
    std::vector<ChunkSeen> chunksOf(uint32_t sequence) {
        std::lock_guard<std::mutex> lock(seenMutex);
        std::vector<ChunkSeen> out;
        for (const ChunkSeen& c : chunks) {
            if (c.sequence == sequence) {
                out.push_back(c);
            }
        }
        return out;
    }
    std::string recordLines() const { return kiv_testing::TempDir::read(tmp.file("records.out")); }

    kiv_testing::TempDir tmp;
    kivdti_test::Node client;
    std::unique_ptr<kivdti_test::Sending> sending;
    kiv_testing::KivdtInitiatorDouble driverDouble;
    Adapter adapter;
    KivdtiManager manager;
    ::_kiv::driver::transfer::KivdtModuleState finder;
    KivdtiFileRequester requester;
    KivdtiDataChunkGenerator generator;
    KivdtiDataChunkSupplier supplier;
    Events events;
    KivdiTransferOutputListenerImpl output;
    struct HandlerRelease {
        void operator()(LUZOLogHandler* handler) const { LUZOLogHandlerRelease(handler); }
    };
    std::unique_ptr<LUZOLogHandler, HandlerRelease> records;

    bool interactive = false;
    // The generator hands its chunks to the adapter itself; set before build.
    bool skipSupplier = false;
    std::function<std::optional<Answer>(const RequestSeen&)> answer;
    // Whether the peer reports a file written as soon as its last chunk arrived.
    bool acknowledgeFin = true;
    // Run for each chunk the peer reads, on the peer's thread.
    std::function<void(const ChunkSeen&)> onChunk;
    uint8_t lastRequester = 0;

    std::mutex seenMutex;
    std::vector<RequestSeen> requests;
    std::vector<ChunkSeen> chunks;
    std::vector<std::pair<uint8_t, uint32_t>> blockSizesAnnounced;

private:
    // Runs the step on the stepping thread; the peer drains while it takes longer than a moment.
    void _step(std::function<void()> step) {
        if (!stepper_.joinable()) {
            stepper_ = std::thread([this] {
                std::unique_lock<std::mutex> lock(stepMutex_);
                for (;;) {
                    stepCond_.wait(lock, [this] { return quit_ || job_ != nullptr; });
                    if (quit_) {
                        return;
                    }
                    std::function<void()> job = std::move(job_);
                    job_ = nullptr;
                    lock.unlock();
                    try {
                        job();
                    } catch (...) {
                        failure_ = std::current_exception();
                    }
                    lock.lock();
                    done_ = true;
                    stepCond_.notify_all();
                }
            });
        }
        std::unique_lock<std::mutex> lock(stepMutex_);
        done_ = false;
        job_ = std::move(step);
        stepCond_.notify_all();
        while (!stepCond_.wait_for(lock, std::chrono::milliseconds(2), [this] { return done_; })) {
            lock.unlock();
            drain();
            lock.lock();
        }
        if (failure_) {
            std::exception_ptr failure = std::exchange(failure_, nullptr);
            std::rethrow_exception(failure);
        }
    }

    void _readRequests(::_kiv::proto::msg::KivpFileRequestMessage& message, std::vector<RequestSeen>& toAnswer) {
        auto* bundle = dynamic_cast<::_kiv::proto::msg::KivpMultipleFileRequestMessage*>(&message);
        ASSERT_NE(bundle, nullptr) << "file requests travel in bundles";
        bundle->resetIterator();
        while (bundle->hasNext()) {
            bundle->next();
            RequestSeen seen;
            for (int type : {PRE_CONFIRM, CONFIRM, ABORT}) {
                if (bundle->isFileRequestType(static_cast<uint8_t>(type))) {
                    seen.type = type;
                }
            }
            seen.sequence = bundle->getFileSequence();
            seen.reason = bundle->getFileAbortReason();
            {
                std::lock_guard<std::mutex> lock(seenMutex);
                requests.push_back(seen);
            }
            if (seen.type != ABORT) {
                toAnswer.push_back(seen);
            }
        }
    }
    template <class Message>
    ChunkSeen _chunkOf(Message& message) {
        ChunkSeen seen;
        seen.sequence = message.getFileSequence();
        seen.offset = message.getDataOffset();
        seen.length = message.getDataLength();
        seen.fin = message.hasFin();
        seen.finFileSize = message.getFinFileSize();
        seen.operation = message.hasFileOperation();
        seen.hole = message.getExtraInfoSparseHoleLength();
        seen.digestLength = message.getDigestLength();
        seen.finDigestLength = message.getFinDigestLength();
        seen.bufferLength = message.getDataLengthAligned();
        for (uint8_t bit : {0x80, 0x20, 0x10, 0x01}) {
            seen.extraFlags |= message.hasExtraInfoFlags(bit) ? bit : 0;
        }
        seen.carried = message.getDataPtr() != nullptr;
        if (message.getDataPtr() != nullptr && seen.length != 0 && seen.length <= 64) {
            seen.data.assign(reinterpret_cast<const char*>(message.getDataPtr()), seen.length);
        }
        return seen;
    }
    void _keep(const ChunkSeen& seen, std::vector<std::pair<uint32_t, uint64_t>>& toAcknowledge) {
        if (onChunk) {
            onChunk(seen);
        }
        {
            std::lock_guard<std::mutex> lock(seenMutex);
            chunks.push_back(seen);
        }
        if (seen.fin) {
            toAcknowledge.emplace_back(seen.sequence, seen.finFileSize);
        }
    }
    void _readChunks(::_kiv::proto::msg::KivpDataChunkMessage& message,
                     std::vector<std::pair<uint32_t, uint64_t>>& toAcknowledge) {
        if (auto* single = dynamic_cast<::_kiv::proto::msg::KivpSingleDataChunkMessage*>(&message)) {
            _keep(_chunkOf(*single), toAcknowledge);
            return;
        }
        auto* bundle = dynamic_cast<::_kiv::proto::msg::KivpMultipleDataChunkMessage*>(&message);
        ASSERT_NE(bundle, nullptr);
        bundle->resetIterator();
        while (bundle->hasNext()) {
            bundle->next();
            _keep(_chunkOf(*bundle), toAcknowledge);
        }
    }

    std::thread stepper_;
    std::mutex stepMutex_;
    std::condition_variable stepCond_;
    std::function<void()> job_;
    bool done_ = false;
    bool quit_ = false;
    std::exception_ptr failure_;
    std::mutex peerMutex_;
    std::atomic<bool> stop_ {false};
    bool threaded_ = false;
    std::vector<std::thread> peers_;
};

}  // namespace kivdti_sending_test
