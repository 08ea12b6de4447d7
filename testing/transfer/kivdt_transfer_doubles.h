#pragma once

// Recording stand-ins for the two transfer driver objects and for the sync entries their sides hand
// to the session adapters, a sending chunk over test bytes, and a maker of real sending-side
// entries over local files. Each double derives from the declared class and keeps what the class
// would answer; the declared members are defined over the doubles in one test source of a binary
// that tests through doubles (it defines KIV_TESTING_TRANSFER_STAND_INS before it includes this
// header). Such a binary must never hold the real half as well: the stand-ins define every member
// it reaches, so the linker takes no object of the real half, and a member added to a half that a
// stand-in binary reaches shows as a duplicate definition at link time. The tests of the real
// halves live in binaries without the stand-ins. The drivers record every call with its arguments.
// Header-only.

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <sstream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "foundation/io/luzo_file_attributes.h"
#include "foundation/rt/exceptions.h"
#include "protocol/session/kivp_string.h"
#include "protocol/session/records/kivd_exception.h"
#include "runtime/kiv_file.h"
#include "runtime/kiv_system.h"
#include "testing/temp_dir.h"
#include "transfer/initiator/kivdti_data_chunk.h"
#include "transfer/initiator/kivdti_file.h"
#include "transfer/kivdt_initiator.h"
#include "transfer/kivdt_initiator_statistics.h"
#include "transfer/kivdt_responder.h"
#include "transfer/kivdt_responder_statistics.h"
#include "transfer/responder/kivdtr_directory.h"
#include "transfer/responder/kivdtr_sync_file.h"

namespace kiv_testing {

// The calls a double was given, as "name(arg,arg,...)" texts in order; safe across threads.
class KivdtCallRecord {
public:
    template <class... Args>
    void add(const char* name, const Args&... args) {
        std::ostringstream text;
        text << name << '(';
        const char* separator = "";
        ((text << separator << printable(args), separator = ","), ...);
        (void)separator;
        text << ')';
        std::lock_guard<std::mutex> lock(mutex_);
        calls_.push_back(text.str());
    }
    std::vector<std::string> calls() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return calls_;
    }
    // The calls whose text starts with the prefix.
    std::vector<std::string> starting(const std::string& prefix) const {
        std::vector<std::string> found;
        for (const std::string& call : calls()) {
            if (call.rfind(prefix, 0) == 0) {
                found.push_back(call);
            }
        }
        return found;
    }
    void clear() {
        std::lock_guard<std::mutex> lock(mutex_);
        calls_.clear();
    }

private:
    template <class T>
    static auto printable(const T& value) {
        if constexpr (std::is_same_v<T, bool>) {
            return value ? 1 : 0;
        } else if constexpr (std::is_integral_v<T> && sizeof(T) == 1 && !std::is_same_v<T, char>) {
            return static_cast<int>(value);
        } else {
            return value;
        }
    }

    mutable std::mutex mutex_;
    std::vector<std::string> calls_;
};

inline std::string kivdtBytes(const uint8_t* bytes, size_t length) {
    return bytes == nullptr ? std::string("<null>") : std::string(reinterpret_cast<const char*>(bytes), length);
}

// Host and transfer encoding are the same here; a text equal to failText fails to convert, the way
// a driver without a loaded converter does.
template <class Base>
class KivdtConvertingDouble : public Base {
public:
    template <class... Args>
    explicit KivdtConvertingDouble(Args... args) : Base(args...) {}
    // Run at destruction, as a loaded half releases its session driver and adapter.
    ~KivdtConvertingDouble() override {
        for (auto& release : onDestroy) {
            release();
        }
    }
    std::vector<std::function<void()>> onDestroy;
    // Peer texts made host strings.
    int inverts = 0;

    ::_kiv::proto::KivpString* convert(const std::string& text) override {
        if (text == failText) {
            throw ::luzo::_rt::LuzoIllegalStateException("kiv_testing::KivdtConvertingDouble", __LINE__,
                                                         "A string converter is not loaded yet.");
        }
        return new ::_kiv::proto::KivpString(static_cast<uint16_t>(text.size()), text.data());
    }
    std::string invert(const ::_kiv::proto::KivpString& bytes) override {
        ++inverts;
        return bytes.getBytesPtr() == nullptr
                   ? std::string()
                   : std::string(reinterpret_cast<const char*>(bytes.getBytesPtr()), bytes.getLength());
    }
    // The peer's bytes where they lie, as a half whose driver takes them so is handed them (it
    // overrides only there).
    std::string invert(uint16_t length, const uint8_t* bytes) { return invert(::_kiv::proto::KivpString(length, bytes)); }
    // The run as a point drives it: start, abort and unload go to lifecycle (not to record); an
    // abort keeps its reason as the error code unless one is set and (unless told otherwise) stops
    // performing; each
    // isPerforming runs onPoll first.
    void start() override {
        lifecycle.add("start");
        if (onStart) {
            onStart();
        }
    }
    bool abort(unsigned short reason, bool immediately) override {
        lifecycle.add("abort", reason, immediately);
        if (onAbort) {
            onAbort(reason);
        }
        unsigned short none = 0;
        errorCode.compare_exchange_strong(none, reason);
        if (stopOnAbort) {
            performing = false;
        }
        return true;
    }
    void unload() override {
        lifecycle.add("unload");
        performing = false;
    }
    bool isPerforming() const override {
        if (onPoll) {
            onPoll();
        }
        return performing.load();
    }
    unsigned short getErrorCode() const override { return errorCode.load(); }

    std::string failText = "\x01" "fail";
    KivdtCallRecord record;
    KivdtCallRecord lifecycle;
    std::atomic<bool> performing{false};
    // False for a half that ends its operation on the wire first (onAbort) and stops later.
    bool stopOnAbort = true;
    std::atomic<unsigned short> errorCode{0};
    std::function<void()> onStart;
    std::function<void()> onPoll;
    std::function<void(unsigned short)> onAbort;
    // What a test calls to let the half end its side of the operation.
    std::function<void()> finish;
    // Run after each recorded call with its name, on the caller's thread: a driver answering at once.
    std::function<void(const std::string&)> onCall;
    // What the point handed over, and what the half answers about itself.
    void* eventListener = nullptr;
    void* outputListener = nullptr;
    void* overwriteHandler = nullptr;
    void* fileFilterHandler = nullptr;
    bool dataChunkIntegrity = false;
    bool fileIntegrity = false;
    uint64_t filesCompleted = 0;
    uint64_t directoriesCompleted = 0;
    uint64_t payloadBytes = 0;
};

// The sending driver: records every entry point. A non-empty throwOn makes the entry point of that
// name raise a KivdException after recording.
class KivdtInitiatorDouble : public KivdtConvertingDouble<::_kiv::driver::transfer::KivdtInitiator_> {
public:
    // The stand-in base keeps neither session driver nor modules.
    KivdtInitiatorDouble() : KivdtConvertingDouble(static_cast<::_kiv::driver::transfer::session::KivdtSessionDriver*>(nullptr)) {}
    std::string throwOn;
    bool sourceAppendable = false;
    std::vector<std::string> addedSources;
    bool sourcesFinished = false;
};

// One file request as the receiving driver got it.
struct KivdtFileRequestCall {
    uint32_t sequence = 0;
    uint32_t sourceIndex = 0;
    bool preConfirm = false, confirm = false, abort = false;
    char separator = 0;
    uint16_t pathLength = 0;
    std::string path;  // "<null>" without bytes
    uint16_t linkTargetLength = 0;
    std::string linkTarget;
    bool indicatesFile = false, indicatesDirectory = false, indicatesLink = false;
    bool device = false, special = false, indicatesPath = false, indicatesRelative = false;
    uint8_t digestAlgorithm = 0;
    uint16_t digestLength = 0;
    std::string digest;
    uint64_t fileLength = 0;
    uint8_t attributesType = 0;
    std::string attributes;
    // The attributes as read, when they came read beside their bytes.
    bool attributesRead = false;
    ::luzo::io::LuzoFileAttributes::Fields readFields;
    bool hasLastModified = false;
    int64_t lastModified = 0;
    bool resumeRequest = false;
    bool directoryEnter = false, directoryExit = false, includesSourceDirectoryName = false;
    uint16_t abortReason = 0;
};

struct KivdtDirectoryRequestCall {
    bool ifMade = false, always = false;
    uint8_t attributesType = 0;
    std::string attributes;
    std::string path;
    bool includesSourceDirectoryName = false;
};

struct KivdtDataChunkCall {
    uint32_t sequence = 0;
    bool receiveBuffer = false;
    uint64_t offset = 0;
    uint32_t length = 0;
    int32_t mallocType = 0;
    bool mallocCache = false;
    uint32_t alignedLength = 0;
    std::string data;
    uint8_t digestAlgorithm = 0;
    std::string digest;
    bool fin = false;
    uint64_t finFileSize = 0;
    std::string finDigest;
    bool fileOperation = false;
    bool sparseHole = false;
};

// The receiving driver: records every entry point, the file requests, directory requests and data
// chunks also field by field, and frees the chunk buffers it is handed. With directoriesPerRequest
// it fills that many directories into each file request's list, which the adapter must free.
class KivdtResponderDouble : public KivdtConvertingDouble<::_kiv::driver::transfer::KivdtResponder_> {
public:
    std::vector<KivdtFileRequestCall> fileRequests() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return fileRequests_;
    }
    std::vector<KivdtDirectoryRequestCall> directoryRequests() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return directoryRequests_;
    }
    std::vector<KivdtDataChunkCall> dataChunks() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return dataChunks_;
    }
    void _add(KivdtFileRequestCall call) {
        std::lock_guard<std::mutex> lock(mutex_);
        fileRequests_.push_back(std::move(call));
    }
    void _add(KivdtDirectoryRequestCall call) {
        std::lock_guard<std::mutex> lock(mutex_);
        directoryRequests_.push_back(std::move(call));
    }
    void _add(KivdtDataChunkCall call) {
        std::lock_guard<std::mutex> lock(mutex_);
        dataChunks_.push_back(std::move(call));
    }

    // Whether the adapter runs in loop-back mode: then data and digest buffers are handed over too.
    bool loopback = false;
    std::string throwOn;
    int directoriesPerRequest = 0;
    // What wantsLookAhead answers, and the requests handed to lookAhead, a call each.
    bool wantsLookAheadAnswer = false;
    std::vector<std::vector<AheadRequest>> lookedAhead;

private:
    mutable std::mutex mutex_;
    std::vector<KivdtFileRequestCall> fileRequests_;
    std::vector<KivdtDirectoryRequestCall> directoryRequests_;
    std::vector<KivdtDataChunkCall> dataChunks_;
};

// What a sending-side entry is to be made as.
struct KivdtiFileFacts {
    std::string specifier = "a/file";
    uint64_t fileSize = 0;
    uint32_t sequence = 1;
    uint32_t sourceIndex = 0;
    bool directoryEnter = false, directoryExit = false, includesSourceDirectoryName = false;
    bool asDirectory = false, asLink = false, asDevice = false, asSpecial = false;
    bool pathSpecifier = false, relativeSpecifier = true;
    std::string linkTargetName;
    bool resumeRequest = false;
    uint8_t digestAlgorithm = 0;
    std::vector<uint8_t> digest;
};

// Real sending-side entries and directories over files of their own temporary directory, made
// the way the lister makes them; the entries take their size from the local file.
class KivdtiEntries {
public:
    // Over a new local file of facts.fileSize bytes (sparse).
    std::unique_ptr<::_kiv::driver::transfer::initiator::KivdtiFile> make(const KivdtiFileFacts& facts) {
        const std::string path = dir_.file("entry-" + std::to_string(++made_));
        { std::ofstream create(path, std::ios::binary); }
        std::filesystem::resize_file(path, facts.fileSize);
        return make(facts, path);
    }
    // Over the given local file.
    std::unique_ptr<::_kiv::driver::transfer::initiator::KivdtiFile> make(const KivdtiFileFacts& facts,
                                                                          const std::string& localPath) {
        using ::_kiv::driver::transfer::initiator::KivdtiFile;
        std::unique_ptr<::_kiv::_rt::KivFile> local(::_kiv::_rt::KivFile::createInstance(localPath));
        std::unique_ptr<KivdtiFile> entry(KivdtiFile::createInstance(
            local.get(), facts.sequence, facts.specifier, facts.linkTargetName, facts.pathSpecifier,
            facts.relativeSpecifier, facts.asDirectory, facts.asLink, facts.asDevice, facts.asSpecial,
            facts.sourceIndex, facts.directoryEnter, facts.directoryExit, facts.includesSourceDirectoryName));
        entry->setResumeRequest(facts.resumeRequest);
        entry->setDigest(facts.digest.data(), static_cast<unsigned short>(facts.digest.size()),
                         facts.digestAlgorithm);
        return entry;
    }
    // A new local directory under the temporary directory, with its attributes read when asked.
    ::_kiv::driver::transfer::initiator::KivdtiDirectory* directory(const std::string& relative,
                                                                   bool readAttributes = true) {
        using ::_kiv::driver::transfer::initiator::KivdtiDirectory;
        const std::string path = dir_.file("tree/" + relative);
        std::filesystem::create_directories(path);
        std::unique_ptr<KivdtiDirectory> directory(KivdtiDirectory::createInstance(path, relative, true));
        if (readAttributes) {
            directory->readFileAttributes();
        }
        return directory.release();
    }
    const TempDir& dir() const { return dir_; }

private:
    TempDir dir_;
    int made_ = 0;
};

// A chunk of the given bytes in a buffer from the process runtime's payload memory, as the
// generator makes them; the chunk frees the buffers not taken. The expectation fields are the real
// chunk's, open to the tests.
class KivdtiDataChunkDouble : public ::_kiv::driver::transfer::initiator::KivdtiDataChunk {
public:
    KivdtiDataChunkDouble(uint32_t sequence, uint64_t offset, const std::string& bytes)
        : KivdtiDataChunkDouble(sequence, offset, bytes.size(), bytes.data()) {}
    // length bytes of a repeating pattern when bytes is null.
    KivdtiDataChunkDouble(uint32_t sequence, uint64_t offset, size_t length, const char* bytes = nullptr) {
        void* data = ::_kiv::_rt::KivSystem::acquirePayloadBuffer(length == 0 ? 1 : length);
        if (data == nullptr) {
            throw std::bad_alloc();
        }
        for (size_t i = 0; i < length; ++i) {
            static_cast<char*>(data)[i] = bytes != nullptr ? bytes[i] : static_cast<char>('a' + i % 26);
        }
        setFileSequence(sequence);
        setData(data, offset, length, 0, false, 0);
    }
    // A digest in heap memory, which a message takes over.
    void setDigest(uint8_t algorithm, const std::string& bytes) {
        void* digest = std::malloc(bytes.size());
        std::memcpy(digest, bytes.data(), bytes.size());
        setHash(algorithm, digest, bytes.size());
    }

    using KivdtiDataChunk::data_;
    using KivdtiDataChunk::flush_;
    using KivdtiDataChunk::hash_;
    using KivdtiDataChunk::mallocCacheExpected_;
    using KivdtiDataChunk::mallocTypeExpected_;
    using KivdtiDataChunk::specificAlignment_;
    // The real chunk expects an aligned buffer whenever the expected type is above 0.
    bool alignmentExpected_ = false;
};

class KivdtrSyncFileDouble : public ::_kiv::driver::transfer::responder::KivdtrSyncFile {
public:
    KivdtrSyncFileDouble(uint32_t sequence, std::string specifier)
        : KivdtrSyncFile(sequence, specifier), specifier_(std::move(specifier)) {}

    uint8_t updateState(uint8_t state, uint8_t* previous) override { return _updateState(state, previous); }
    uint8_t updateState(uint8_t state, uint16_t reason, uint8_t* previous) override {
        return _updateState(state, reason, previous);
    }

    std::string specifier_;
};

// What the stand-in loads of the two halves do: a test sets the loader it needs (it may raise);
// without one a load gives null. Each call is counted with the sending flag.
struct KivdtLoadCall {
    bool sending = false;
    void* sessionDriver = nullptr;
    void* converter = nullptr;
};
inline std::function<::_kiv::driver::transfer::KivdtInitiator_*()>& kivdtInitiatorLoader() {
    static std::function<::_kiv::driver::transfer::KivdtInitiator_*()> loader;
    return loader;
}
inline std::function<::_kiv::driver::transfer::KivdtResponder_*()>& kivdtResponderLoader() {
    static std::function<::_kiv::driver::transfer::KivdtResponder_*()> loader;
    return loader;
}
inline std::vector<KivdtLoadCall>& kivdtLoadCalls() {
    static std::vector<KivdtLoadCall> calls;
    return calls;
}
// The load the calling thread made last: the two halves of one test load on their own threads,
// so the last of all calls may be the other half's.
inline KivdtLoadCall& kivdtThisThreadsLoad() {
    static thread_local KivdtLoadCall call;
    return call;
}
inline void kivdtRecordLoad(const KivdtLoadCall& call) {
    static std::mutex mutex;
    kivdtThisThreadsLoad() = call;
    std::lock_guard<std::mutex> lock(mutex);
    kivdtLoadCalls().push_back(call);
}

}  // namespace kiv_testing

#ifdef KIV_TESTING_TRANSFER_STAND_INS

#ifndef KIV_TESTING_NO_KIVDT_RESPONDER_STAND_IN
// The receiving half's optional modules, which its destructor deletes.
#include "transfer/responder/kivdtr_file_digest_calculator.h"
#include "transfer/responder/kivdtr_file_finder.h"
#include "transfer/responder/kivdtr_file_sync_deleter.h"
#include "transfer/responder/kivdtr_file_sync_requester.h"
#include "transfer/responder/kivdtr_source_supplier.h"
#include "transfer/session/kivdt_session_driver.h"
#include "transfer/session/kivp_session_responder.h"
#endif

namespace _kiv::driver::transfer {

namespace {

[[maybe_unused]] kiv_testing::KivdtInitiatorDouble& initiatorDouble(KivdtInitiator_* self) {
    return static_cast<kiv_testing::KivdtInitiatorDouble&>(*self);
}

[[maybe_unused]] kiv_testing::KivdtResponderDouble& responderDouble(KivdtResponder_* self) {
    return static_cast<kiv_testing::KivdtResponderDouble&>(*self);
}

template <class Double, class... Args>
void recorded(Double& driver, const char* name, const Args&... args) {
    driver.record.add(name, args...);
    if (driver.onCall) {
        driver.onCall(name);
    }
    if (driver.throwOn == name) {
        throw ::_kiv::driver::KivdException("kiv_testing::KivdtDriverDouble", __LINE__, 0x1234);
    }
}

}  // namespace

#ifndef KIV_TESTING_NO_KIVDT_INITIATOR_STAND_IN
// Every member the real half defines out of line that a stand-in binary reaches, the constructor,
// destructor and virtual members included: the real half's object is then never linked in.
KivdtInitiator_::KivdtInitiator_(session::KivdtSessionDriver*) {}
KivdtInitiator_::~KivdtInitiator_() {}
void KivdtInitiator_::start() {}
bool KivdtInitiator_::abort(unsigned short, bool) { return false; }
void KivdtInitiator_::unload() {}
bool KivdtInitiator_::isPerforming() const { return false; }
void KivdtInitiator_::setPerformingBell(::_kiv::driver::KivdWakeup*) {}
unsigned short KivdtInitiator_::getErrorCode() const { return 0; }
KivdtInitiator_* KivdtInitiator_::load(session::KivdtSessionDriver* sessionDriver, ::_kiv::node::KivnProperties&,
                                       ::_kiv::driver::KivdStringConverter* converter) {
    kiv_testing::kivdtRecordLoad({true, sessionDriver, converter});
    auto& loader = kiv_testing::kivdtInitiatorLoader();
    return loader ? loader() : nullptr;
}
void KivdtInitiator_::setEventListener(initiator::KivdtiEventListener* listener) {
    initiatorDouble(this).eventListener = listener;
}
void KivdtInitiator_::setOutputListener(initiator::KivdiTransferOutputListener* listener) {
    initiatorDouble(this).outputListener = listener;
}
void KivdtInitiator_::setOverwriteConfirmationEventHandler(interaction::KivdtOverwriteConfirmationEventHandler* handler) {
    initiatorDouble(this).overwriteHandler = handler;
}
void KivdtInitiator_::setFileFilterEventHandler(interaction::KivdTransferFileFilterEventHandler* handler) {
    initiatorDouble(this).fileFilterHandler = handler;
}
void KivdtInitiator_::setLocalCopy(std::shared_ptr<KivdtLocalCopy>) {}
bool KivdtInitiator_::isSourceAppendable() const {
    return static_cast<const kiv_testing::KivdtInitiatorDouble&>(*this).sourceAppendable;
}
void KivdtInitiator_::addSource(const std::string& path) { initiatorDouble(this).addedSources.push_back(path); }
void KivdtInitiator_::finishAddingSource() { initiatorDouble(this).sourcesFinished = true; }
bool KivdtInitiator_::isUsingDataChunkIntegrity() const {
    return static_cast<const kiv_testing::KivdtInitiatorDouble&>(*this).dataChunkIntegrity;
}
bool KivdtInitiator_::isUsingFileIntegrity() const {
    return static_cast<const kiv_testing::KivdtInitiatorDouble&>(*this).fileIntegrity;
}
bool KivdtInitiator_::isNoApplicationIO() const { return false; }
void KivdtInitiator_::queryStatistis(KivdtInitiatorStatistics& statistics) {
    kiv_testing::KivdtInitiatorDouble& self = initiatorDouble(this);
    statistics.setNumberOfFilesCompleted(self.filesCompleted);
    statistics.setNumberOfDirectoriesCompleted(self.directoriesCompleted);
    statistics.setPayloadBytes(self.payloadBytes);
}
void KivdtInitiator_::completeRequest(bool fin) { recorded(initiatorDouble(this), "completeRequest", fin); }
void KivdtInitiator_::failRequest(bool fin) { recorded(initiatorDouble(this), "failRequest", fin); }
void KivdtInitiator_::completeFileRequest(uint32_t sequence) {
    recorded(initiatorDouble(this), "completeFileRequest", sequence);
}
void KivdtInitiator_::failFileRequest(uint32_t sequence) {
    recorded(initiatorDouble(this), "failFileRequest", sequence);
}
void KivdtInitiator_::completeFileSyncResponse(uint32_t sequence) {
    recorded(initiatorDouble(this), "completeFileSyncResponse", sequence);
}
void KivdtInitiator_::failFileSyncResponse(uint32_t sequence) {
    recorded(initiatorDouble(this), "failFileSyncResponse", sequence);
}
void KivdtInitiator_::completeDataChunk(uint32_t sequence, uint64_t offset, uint32_t length) {
    recorded(initiatorDouble(this), "completeDataChunk", sequence, offset, length);
}
void KivdtInitiator_::failDataChunk(uint32_t sequence, uint64_t offset) {
    recorded(initiatorDouble(this), "failDataChunk", sequence, offset);
}
void KivdtInitiator_::completeReset(uint16_t reason) { recorded(initiatorDouble(this), "completeReset", reason); }
void KivdtInitiator_::failReset(uint16_t reason) { recorded(initiatorDouble(this), "failReset", reason); }
void KivdtInitiator_::notifyRequestSource(const std::string& path) {
    recorded(initiatorDouble(this), "notifyRequestSource", path);
}
void KivdtInitiator_::notifyRequestSourceFinished() { recorded(initiatorDouble(this), "notifyRequestSourceFinished"); }
void KivdtInitiator_::notifyRequestModuleFinished(uint8_t module) {
    recorded(initiatorDouble(this), "notifyRequestModuleFinished", module);
}
void KivdtInitiator_::notifyRequest(bool fin) { recorded(initiatorDouble(this), "notifyRequest", fin); }
void KivdtInitiator_::notifyFileResponse(uint32_t sequence, bool ack, bool err, bool writeFinished,
                                         uint16_t errorReason, uint64_t resumePosition,
                                         uint64_t acknowledgementSequence, uint8_t attributesType,
                                         uint16_t attributesLength, const uint8_t* attributes,
                                         uint16_t deleteResultReason, uint8_t analysisType, uint16_t analysisLength,
                                         const uint8_t* analysis) {
    recorded(initiatorDouble(this), "notifyFileResponse", sequence, ack, err, writeFinished, errorReason,
             resumePosition, acknowledgementSequence, attributesType, kiv_testing::kivdtBytes(attributes, attributesLength),
             deleteResultReason, analysisType, analysisLength);
    (void)analysis;
}
void KivdtInitiator_::notifyFileSyncRequest(uint32_t sequence, char separator, uint16_t length, const uint8_t* path,
                                            uint16_t abortReason, bool notify) {
    recorded(initiatorDouble(this), "notifyFileSyncRequest", sequence, separator, length,
             kiv_testing::kivdtBytes(path, length), abortReason, notify);
}
void KivdtInitiator_::notifySignal(bool reset, uint16_t reason) {
    recorded(initiatorDouble(this), "notifySignal", reset, reason);
}
void KivdtInitiator_::notifyHeaderBlockSize(uint32_t size) {
    recorded(initiatorDouble(this), "notifyHeaderBlockSize", size);
}
void KivdtInitiator_::notifyContentBlockSize(uint32_t size) {
    recorded(initiatorDouble(this), "notifyContentBlockSize", size);
}
void KivdtInitiator_::notifyTransportIntoUnavailable() {
    recorded(initiatorDouble(this), "notifyTransportIntoUnavailable");
}

#endif  // KIV_TESTING_NO_KIVDT_INITIATOR_STAND_IN

#ifndef KIV_TESTING_NO_KIVDT_RESPONDER_STAND_IN
// As for the sending half: every out-of-line member a stand-in binary reaches. The stand-in keeps
// no session driver, adapter or optional module, so its destructor has nothing to stop.
KivdtResponder_::KivdtResponder_() = default;
KivdtResponder_::KivdtResponder_(session::KivdtSessionDriver*) {}
KivdtResponder_::~KivdtResponder_() {}
void KivdtResponder_::start() {}
bool KivdtResponder_::abort(unsigned short, bool) { return false; }
void KivdtResponder_::unload() {}
bool KivdtResponder_::isPerforming() const { return false; }
void KivdtResponder_::setPerformingBell(::_kiv::driver::KivdWakeup*) {}
unsigned short KivdtResponder_::getErrorCode() const { return 0; }
bool KivdtResponder_::wantsLookAhead() { return responderDouble(this).wantsLookAheadAnswer; }
void KivdtResponder_::lookAhead(std::vector<AheadRequest> requests) {
    kiv_testing::KivdtResponderDouble& self = responderDouble(this);
    recorded(self, "lookAhead", requests.size());
    // Kept for the message as the driver keeps them.
    aheadRequests_ = requests;
    self.lookedAhead.push_back(std::move(requests));
}
void KivdtResponder_::endLookAhead() {
    aheadRequests_.clear();
    recorded(responderDouble(this), "endLookAhead");
}
KivdtResponder_* KivdtResponder_::load(session::KivdtSessionDriver* sessionDriver, ::_kiv::node::KivnProperties&,
                                       ::_kiv::driver::KivdStringConverter* converter) {
    kiv_testing::kivdtRecordLoad({false, sessionDriver, converter});
    auto& loader = kiv_testing::kivdtResponderLoader();
    return loader ? loader() : nullptr;
}
void KivdtResponder_::notifyFileRequest(uint32_t sequence, uint32_t sourceIndex, bool preConfirm, bool confirm,
                                        bool abort, char separator, uint16_t pathLength, const uint8_t* path,
                                        uint16_t linkTargetLength, const uint8_t* linkTarget, bool indicatesFile,
                                        bool indicatesDirectory, bool indicatesLink, bool device, bool special,
                                        bool indicatesPath, bool indicatesRelative, uint8_t digestAlgorithm,
                                        uint16_t digestLength, const uint8_t* digest, uint64_t fileLength,
                                        uint8_t attributesType, uint16_t attributesLength, const uint8_t* attributes,
                                        bool hasLastModified, int64_t lastModified, bool resumeRequest,
                                        std::vector<responder::KivdtrDirectory*>& directories, bool directoryEnter,
                                        bool directoryExit, bool includesSourceDirectoryName, uint16_t abortReason,
                                        const ::luzo::io::LuzoFileAttributes::Fields* attributesRead) {
    kiv_testing::KivdtResponderDouble& self = responderDouble(this);
    kiv_testing::KivdtFileRequestCall call;
    call.sequence = sequence;
    call.sourceIndex = sourceIndex;
    call.preConfirm = preConfirm, call.confirm = confirm, call.abort = abort;
    call.separator = separator;
    call.pathLength = pathLength;
    call.path = kiv_testing::kivdtBytes(path, pathLength);
    call.linkTargetLength = linkTargetLength;
    call.linkTarget = kiv_testing::kivdtBytes(linkTarget, linkTargetLength);
    call.indicatesFile = indicatesFile, call.indicatesDirectory = indicatesDirectory, call.indicatesLink = indicatesLink;
    call.device = device, call.special = special;
    call.indicatesPath = indicatesPath, call.indicatesRelative = indicatesRelative;
    call.digestAlgorithm = digestAlgorithm;
    call.digestLength = digestLength;
    call.digest = kiv_testing::kivdtBytes(digest, digestLength);
    call.fileLength = fileLength;
    call.attributesType = attributesType;
    call.attributes = kiv_testing::kivdtBytes(attributes, attributesLength);
    call.attributesRead = attributesRead != nullptr;
    if (attributesRead != nullptr) {
        call.readFields = *attributesRead;
    }
    call.hasLastModified = hasLastModified, call.lastModified = lastModified;
    call.resumeRequest = resumeRequest;
    call.directoryEnter = directoryEnter, call.directoryExit = directoryExit;
    call.includesSourceDirectoryName = includesSourceDirectoryName;
    call.abortReason = abortReason;
    self._add(call);
    for (int i = 0; i < self.directoriesPerRequest; ++i) {
        directories.push_back(new responder::KivdtrDirectory(std::string("dir")));
    }
    recorded(self, "notifyFileRequest", sequence);
}
void KivdtResponder_::notifyDirectoryRequest(bool ifMade, bool always, uint8_t attributesType,
                                             uint16_t attributesLength, const uint8_t* attributes,
                                             uint16_t pathLength, const uint8_t* path,
                                             bool includesSourceDirectoryName) {
    kiv_testing::KivdtResponderDouble& self = responderDouble(this);
    kiv_testing::KivdtDirectoryRequestCall call;
    call.ifMade = ifMade, call.always = always;
    call.attributesType = attributesType;
    call.attributes = kiv_testing::kivdtBytes(attributes, attributesLength);
    call.path = kiv_testing::kivdtBytes(path, pathLength);
    call.includesSourceDirectoryName = includesSourceDirectoryName;
    self._add(call);
    recorded(self, "notifyDirectoryRequest", call.path);
}
void KivdtResponder_::notifyDataChunk(uint32_t sequence, void* receiveBuffer, uint64_t offset, uint32_t length,
                                      int32_t mallocType, bool mallocCache, uint32_t alignedLength, void* data,
                                      uint32_t /*sourceInfoSize*/, uint8_t digestAlgorithm, uint16_t digestLength,
                                      void* digest, bool fin, uint64_t finFileSize, uint8_t /*finDigestAlgorithm*/,
                                      uint16_t finDigestLength, const uint8_t* finDigest, bool fileOperation,
                                      bool sparseHole, size_t /*receiveCapacity*/) {
    kiv_testing::KivdtResponderDouble& self = responderDouble(this);
    kiv_testing::KivdtDataChunkCall call;
    call.sequence = sequence;
    call.receiveBuffer = receiveBuffer != nullptr;
    call.offset = offset;
    call.length = length;
    call.mallocType = mallocType;
    call.mallocCache = mallocCache;
    call.alignedLength = alignedLength;
    call.data = sparseHole ? std::string() : kiv_testing::kivdtBytes(static_cast<const uint8_t*>(data), length);
    call.digestAlgorithm = digestAlgorithm;
    call.digest = kiv_testing::kivdtBytes(static_cast<const uint8_t*>(digest), digestLength);
    call.fin = fin;
    call.finFileSize = finFileSize;
    call.finDigest = kiv_testing::kivdtBytes(finDigest, finDigestLength);
    call.fileOperation = fileOperation;
    call.sparseHole = sparseHole;
    self._add(call);
    // The buffers are the driver's now.
    if (alignedLength != 0 || self.loopback) {
        if (data != nullptr) {
            ::_kiv::_rt::KivSystem::releasePayloadBuffer(data, mallocType, alignedLength, mallocCache);
        }
        std::free(digest);
    }
    std::free(receiveBuffer);
    recorded(self, "notifyDataChunk", sequence, offset, length);
}
void KivdtResponder_::setEventListener(responder::KivdtrEventListener* listener) {
    responderDouble(this).eventListener = listener;
}
void KivdtResponder_::setOutputListener(responder::KivdrTransferOutputListener* listener) {
    responderDouble(this).outputListener = listener;
}
void KivdtResponder_::setOverwriteConfirmationEventHandler(interaction::KivdtOverwriteConfirmationEventHandler* handler) {
    responderDouble(this).overwriteHandler = handler;
}
void KivdtResponder_::setFileFilterEventHandler(interaction::KivdTransferFileFilterEventHandler* handler) {
    responderDouble(this).fileFilterHandler = handler;
}
void KivdtResponder_::setLocalCopy(std::shared_ptr<KivdtLocalCopy>) {}
bool KivdtResponder_::isUsingDataChunkIntegrity() const {
    return static_cast<const kiv_testing::KivdtResponderDouble&>(*this).dataChunkIntegrity;
}
bool KivdtResponder_::isUsingFileIntegrity() const {
    return static_cast<const kiv_testing::KivdtResponderDouble&>(*this).fileIntegrity;
}
void KivdtResponder_::queryStatistics(KivdtResponderStatistics& statistics) {
    kiv_testing::KivdtResponderDouble& self = responderDouble(this);
    statistics.setNumberOfFilesCompleted(self.filesCompleted);
    statistics.setNumberOfDirectoriesCompleted(self.directoriesCompleted);
    statistics.setPayloadBytes(self.payloadBytes);
}
void KivdtResponder_::onPrePrivilegeSeparationReverting() { recorded(responderDouble(this), "onPrePrivilegeSeparationReverting"); }
void KivdtResponder_::notifyFileSyncResponse(uint32_t sequence, uint16_t reason) {
    recorded(responderDouble(this), "notifyFileSyncResponse", sequence, reason);
}
void KivdtResponder_::notifyRequest(bool fin) { recorded(responderDouble(this), "notifyRequest", fin); }
void KivdtResponder_::notifyRequestModuleFinished(uint8_t module) {
    recorded(responderDouble(this), "notifyRequestModuleFinished", module);
}
void KivdtResponder_::notifySignal(bool reset, uint16_t reason) {
    recorded(responderDouble(this), "notifySignal", reset, reason);
}
void KivdtResponder_::notifyHeaderBlockSize(uint32_t size) {
    recorded(responderDouble(this), "notifyHeaderBlockSize", size);
}
void KivdtResponder_::notifyTransportIntoUnavailable() {
    recorded(responderDouble(this), "notifyTransportIntoUnavailable");
}
void KivdtResponder_::completeRequest(bool fin) { recorded(responderDouble(this), "completeRequest", fin); }
void KivdtResponder_::completeFileResponse(uint32_t sequence) {
    recorded(responderDouble(this), "completeFileResponse", sequence);
}
void KivdtResponder_::completeFileSyncRequest(uint32_t sequence) {
    recorded(responderDouble(this), "completeFileSyncRequest", sequence);
}
void KivdtResponder_::completeReset(uint16_t reason) { recorded(responderDouble(this), "completeReset", reason); }
void KivdtResponder_::failRequest(bool fin) { recorded(responderDouble(this), "failRequest", fin); }
void KivdtResponder_::failFileResponse(uint32_t sequence) {
    recorded(responderDouble(this), "failFileResponse", sequence);
}
void KivdtResponder_::failFileSyncRequest(uint32_t sequence) {
    recorded(responderDouble(this), "failFileSyncRequest", sequence);
}
void KivdtResponder_::failReset(uint16_t reason) { recorded(responderDouble(this), "failReset", reason); }
#endif  // KIV_TESTING_NO_KIVDT_RESPONDER_STAND_IN


}  // namespace _kiv::driver::transfer

#endif  // KIV_TESTING_TRANSFER_STAND_INS
