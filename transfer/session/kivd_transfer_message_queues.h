#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "driver/_session/kivd_session_queues.h"

namespace luzo::io {
class LuzoFileAttributes;
}

namespace _kiv::proto::msg {
class KivpMultipleFileRequestMessage;
class KivpMultipleFileResponseMessage;
class KivpMultipleFileSyncRequestMessage;
class KivpMultipleFileSyncResponseMessage;
class KivpRequestMessage;
}  // namespace _kiv::proto::msg

namespace _kiv::driver::transfer {
class KivdtInitiator_;
class KivdtResponder_;
namespace initiator {
class KivdtiFile;
}
namespace responder {
class KivdtrSyncFile;
}
}  // namespace _kiv::driver::transfer

namespace _kiv::driver::transfer::session {
class KivdTransferFileAnalysisInfo;
}

// The outbound queues of the transfer's two session adapters. Each turns the items a driver module
// hands over into entries of multiple-entry messages (bundles) and keeps the finished messages for
// the sender. None locks itself: the owning adapter calls every operation under its one mutex.
//
// The byte total counts the finished messages and the bundle being built; the base counts the
// finished ones, and each bundling queue adds the bundle it holds in isFull().
namespace _kiv::driver::transfer::session::mq {

// File requests of one request type, bundled; the three subclasses build the entries.
class KivdTransferFileRequestMessageQueue : public ::_kiv::driver::_session::q::KivdBundlingSupportedMessageQueue {
public:
    static constexpr const char* CLAZZ = "_kiv::driver::transfer::session::mq::KivdTransferFileRequestMessageQueue";

    KivdTransferFileRequestMessageQueue();
    ~KivdTransferFileRequestMessageQueue() override;

    bool isFull() const override;
    bool hasBuffered() const override { return bundle_ != nullptr; }

    // When not 0, every entry carries the file's source index.
    virtual void setNumberOfSources(uint32_t number) { numberOfSources_ = number; }
    // Bound on the summed file lengths announced in one bundle.
    virtual void setMaximumFileSizeOfFileRequests(uint32_t size) { maximumFileSize_ = size; }
    // Both halves in one process: each entry also carries its attributes as read, beside the bytes.
    void setInProcess(bool inProcess) { inProcess_ = inProcess; }
    // False, building nothing, when full. A null file raises LuzoNullPointerException.
    virtual bool offer(::_kiv::driver::transfer::initiator::KivdtiFile* file, bool noApplicationIO,
                       bool withModificationTime, bool devicesAndSpecials, bool ownerGroupByNames, uint16_t reason);

protected:
    void _flushBuffered() override;
    // Appends and closes one entry for the file; the growth of the bundle's length.
    virtual uint32_t _addRequest(::_kiv::proto::msg::KivpMultipleFileRequestMessage* bundle,
                                 ::_kiv::driver::transfer::initiator::KivdtiFile* file, bool noApplicationIO,
                                 bool withModificationTime, bool devicesAndSpecials, bool ownerGroupByNames,
                                 uint16_t reason) = 0;
    uint32_t _getNumberOfSources() const { return numberOfSources_; }
    bool _isInProcess() const { return inProcess_; }
    // The class's qualified name, for the records and exceptions of the shared code.
    virtual const char* _clazz() const = 0;

private:
    bool _hasRoom(uint64_t fileSize);

    uint32_t numberOfSources_ = 0;
    uint32_t maximumFileSize_ = 0;
    bool inProcess_ = false;
    std::unique_ptr<::_kiv::proto::msg::KivpMultipleFileRequestMessage> bundle_;
    uint64_t bundleBytes_ = 0;
};

// Request type 1: everything the receiving side needs to judge the file.
class KivdTransferPreConfirmMessageQueue : public KivdTransferFileRequestMessageQueue {
public:
    static constexpr const char* CLAZZ = "_kiv::driver::transfer::session::mq::KivdTransferPreConfirmMessageQueue";

    // The sending driver, whose convert turns host-encoded names into the transfer encoding.
    void setTransferInitiator(::_kiv::driver::transfer::KivdtInitiator_* initiator) { initiator_ = initiator; }

protected:
    uint32_t _addRequest(::_kiv::proto::msg::KivpMultipleFileRequestMessage* bundle,
                         ::_kiv::driver::transfer::initiator::KivdtiFile* file, bool noApplicationIO,
                         bool withModificationTime, bool devicesAndSpecials, bool ownerGroupByNames,
                         uint16_t reason) override;
    const char* _clazz() const override { return CLAZZ; }

private:
    ::_kiv::driver::transfer::KivdtInitiator_* initiator_ = nullptr;
};

// Request type 2: size, time, attributes and digest of a file the receiving side knows already.
class KivdTransferConfirmMessageQueue : public KivdTransferFileRequestMessageQueue {
public:
    static constexpr const char* CLAZZ = "_kiv::driver::transfer::session::mq::KivdTransferConfirmMessageQueue";

protected:
    uint32_t _addRequest(::_kiv::proto::msg::KivpMultipleFileRequestMessage* bundle,
                         ::_kiv::driver::transfer::initiator::KivdtiFile* file, bool noApplicationIO,
                         bool withModificationTime, bool devicesAndSpecials, bool ownerGroupByNames,
                         uint16_t reason) override;
    const char* _clazz() const override { return CLAZZ; }
};

// Request type 4: the sequence and the reason only.
class KivdTransferAbortMessageQueue : public KivdTransferFileRequestMessageQueue {
public:
    static constexpr const char* CLAZZ = "_kiv::driver::transfer::session::mq::KivdTransferAbortMessageQueue";

protected:
    uint32_t _addRequest(::_kiv::proto::msg::KivpMultipleFileRequestMessage* bundle,
                         ::_kiv::driver::transfer::initiator::KivdtiFile* file, bool noApplicationIO,
                         bool withModificationTime, bool devicesAndSpecials, bool ownerGroupByNames,
                         uint16_t reason) override;
    const char* _clazz() const override { return CLAZZ; }
};

// Answers to the receiving side's sync-file requests.
class KivdTransferFileSyncResponseMessageQueue : public ::_kiv::driver::_session::q::KivdBundlingSupportedMessageQueue {
public:
    static constexpr const char* CLAZZ = "_kiv::driver::_session::KivdTransferFileSyncResponseMessageQueue";

    KivdTransferFileSyncResponseMessageQueue();
    ~KivdTransferFileSyncResponseMessageQueue() override;

    bool isFull() const override;
    bool hasBuffered() const override { return bundle_ != nullptr; }
    // False when full; sequence 0 only flushes.
    virtual bool offer(uint32_t sequence, uint16_t reason);

protected:
    void _flushBuffered() override;

private:
    std::unique_ptr<::_kiv::proto::msg::KivpMultipleFileSyncResponseMessage> bundle_;
    uint64_t bundleBytes_ = 0;
};

// Answers to file requests: bundled, or alone when they are to leave at once.
class KivdTransferFileResponseMessageQueue : public ::_kiv::driver::_session::q::KivdBundlingSupportedMessageQueue {
public:
    static constexpr const char* CLAZZ = "_kiv::driver::_session::KivdTransferFileResponseMessageQueue";

    KivdTransferFileResponseMessageQueue();
    ~KivdTransferFileResponseMessageQueue() override;

    bool isFull() const override;
    bool hasBuffered() const override { return bundle_ != nullptr; }
    // False when full; sequence 0 only flushes. Attributes and analysis block are copied.
    virtual bool offer(uint32_t sequence, uint16_t reason, uint64_t position, ::luzo::io::LuzoFileAttributes* attributes,
                       uint16_t deleteResultReason, KivdTransferFileAnalysisInfo* analysis,
                       uint64_t acknowledgementSequence, bool writeFinished, bool immediately);

protected:
    void _flushBuffered() override;

private:
    std::unique_ptr<::_kiv::proto::msg::KivpMultipleFileResponseMessage> bundle_;
    uint64_t bundleBytes_ = 0;
};

// Questions and reports about destination entries.
class KivdTransferFileSyncRequestMessageQueue : public ::_kiv::driver::_session::q::KivdBundlingSupportedMessageQueue {
public:
    static constexpr const char* CLAZZ = "_kiv::driver::_session::KivdTransferSyncFileRequestMessageQueue";

    KivdTransferFileSyncRequestMessageQueue();
    ~KivdTransferFileSyncRequestMessageQueue() override;

    bool isFull() const override;
    bool hasBuffered() const override { return bundle_ != nullptr; }
    virtual void setTransferResponder(::_kiv::driver::transfer::KivdtResponder_* responder) { responder_ = responder; }
    // False when full. A null entry raises LuzoNullPointerException, no bound responder
    // LuzoIllegalStateException.
    virtual bool offer(::_kiv::driver::transfer::responder::KivdtrSyncFile* entry, uint16_t reason);
    // The same, marked as the notify kind.
    virtual bool offerNotify(::_kiv::driver::transfer::responder::KivdtrSyncFile* entry, uint16_t reason);

protected:
    void _flushBuffered() override;

private:
    bool _offer(::_kiv::driver::transfer::responder::KivdtrSyncFile* entry, uint16_t reason, bool notify);

    ::_kiv::driver::transfer::KivdtResponder_* responder_ = nullptr;
    std::unique_ptr<::_kiv::proto::msg::KivpMultipleFileSyncRequestMessage> bundle_;
    uint64_t bundleBytes_ = 0;
};

// The source paths of a pull, gathered into one request that leaves before any module-finished
// request; the source request is not counted in the byte total.
class KivdTransferRequestMessageQueue : public ::_kiv::driver::_session::q::KivdRequestMessageQueue {
public:
    static constexpr const char* CLAZZ = "_kiv::driver::transfer::session::mq::KivdTransferRequestMessageQueue";
    static constexpr uint8_t SOURCE_FLAGS_FIN_ = 0x80;

    KivdTransferRequestMessageQueue();
    ~KivdTransferRequestMessageQueue() override;

    void abort() override;
    uint64_t size() const override;
    bool isEmpty() const override;
    bool isFull() const override;
    ::_kiv::proto::msg::KivpMessage* poll() override;

    void setTransferResponder(::_kiv::driver::transfer::KivdtResponder_* responder) { responder_ = responder; }
    // False when the path cannot be converted or appended; the path is then not kept.
    bool offerSource(std::string& path);
    // Marks the list of sources complete.
    void offerSourceFinished();
    bool hasSourceMessage() const { return source_ != nullptr; }

private:
    ::_kiv::proto::msg::KivpRequestMessage* _sourceMessage();

    std::unique_ptr<::_kiv::proto::msg::KivpRequestMessage> source_;
    ::_kiv::driver::transfer::KivdtResponder_* responder_ = nullptr;
};

}  // namespace _kiv::driver::transfer::session::mq
