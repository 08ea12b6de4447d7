#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "driver/_session/kivd_session_queues.h"
#include "foundation/log/luzo_log.h"
#include "foundation/rt/exceptions.h"
#include "protocol/messages/kivp_multiple_file_request_message.h"

namespace _kiv::driver {
class KivdResponder;
class KivdStringConverter;
}  // namespace _kiv::driver

namespace _kiv::proto::msg {
class KivpRequestMessage;
}  // namespace _kiv::proto::msg

namespace _kiv::driver::_session::q {

// Ends the run for a client's operand (a path, an owner) that the transfer encoding cannot carry,
// refused by the converter with cause: notes the failure line naming the operand as the terminal
// shows it and why, and throws KivpException with the unknown-encoding reason. The same whether
// the operand goes in the first request or a later one.
[[noreturn]] void kivdRefuseOperand(const ::_kiv::driver::KivdStringConverter& converter, const std::string& operand,
                                    const ::luzo::_rt::LuzoException& cause, const char* clazz, int line);

// The serving side's per-file requests of a single-operation driver, bundled into multiple file
// requests up to the bundle limits; each operation writes its own entry. The limits are compared
// before an entry is added, so a new bundle always takes its first entry. Not locked itself: the
// adapter calls it under its mutex. The byte total counts every listed message and the open
// bundle once.
template <class File>
class KivdFileRequestMessageQueue : public KivdBundlingSupportedMessageQueue {
public:
    ~KivdFileRequestMessageQueue() override = default;

    bool isFull() const override { return size() >= FULL_COUNT_ && getByteTotal() + bufferedLength_ > FULL_BYTES_; }
    bool hasBuffered() const override { return buffered_ != nullptr; }
    // False, adding nothing, while full.
    virtual bool offer(File* file, uint16_t abortReason) {
        if (isFull()) {
            return false;
        }
        if (file == nullptr) {
            throw ::luzo::_rt::LuzoNullPointerException(_className(), __LINE__);
        }
        if (buffered_ != nullptr && bufferedLength_ < _getMaximumSizeOfMessagesOnce() &&
            buffered_->getNumberOfFileRequests() < _getMaximumNumberOfMessagesOnce()) {
            bufferedLength_ += _addRequest(buffered_.get(), file, abortReason);
            if (bufferedLength_ >= _getMaximumSizeOfMessagesOnce() ||
                buffered_->getNumberOfFileRequests() >= _getMaximumNumberOfMessagesOnce()) {
                _flushBuffered();
            }
            return true;
        }
        _flushBuffered();
        if (buffered_ != nullptr) {
            throw ::luzo::_rt::LuzoIllegalStateException(_className(), __LINE__, "A bundle is still open.");
        }
        std::unique_ptr<::_kiv::proto::msg::KivpMultipleFileRequestMessage> bundle(
            ::_kiv::proto::msg::KivpMultipleFileRequestMessage::createInstance());
        bundle->setAfterSignal(isSignaled());
        _addRequest(bundle.get(), file, abortReason);
        bufferedLength_ = bundle->_length();
        buffered_ = std::move(bundle);
        return true;
    }

protected:
    void _flushBuffered() override {
        if (buffered_ == nullptr) {
            return;
        }
        _LUZOLogDebug(_className(), 0, __LINE__, "flush_buffered %zu bytes/%zu requests ...",
                      static_cast<size_t>(bufferedLength_), static_cast<size_t>(buffered_->getNumberOfFileRequests()));
        const uint64_t length = bufferedLength_;
        bufferedLength_ = 0;
        _pushCounted(buffered_.release(), length);
    }
    // Writes one entry and closes it with fixFileRequest; the growth of the message's length.
    virtual uint32_t _addRequest(::_kiv::proto::msg::KivpMultipleFileRequestMessage* message, File* file,
                                 uint16_t abortReason) = 0;
    virtual const char* _className() const = 0;

private:
    std::unique_ptr<::_kiv::proto::msg::KivpMultipleFileRequestMessage> buffered_;
    uint64_t bufferedLength_ = 0;
};

// The confirm queue of an operation whose serving side asks nothing before it acts: nothing is
// ever offered to it, so it stays empty.
template <class File>
class KivdUnusedFileRequestMessageQueue : public KivdFileRequestMessageQueue<File> {
public:
    static constexpr const char* CLAZZ = "_kiv::driver::_session::q::KivdUnusedFileRequestMessageQueue";

protected:
    uint32_t _addRequest(::_kiv::proto::msg::KivpMultipleFileRequestMessage*, File*, uint16_t) override {
        throw ::luzo::_rt::LuzoUnsupportedOperationException(CLAZZ, __LINE__);
    }
    const char* _className() const override { return CLAZZ; }
};

// The client's requests of a single-operation driver: the sources it supplies during the
// operation collect in one request, which is handed out before every other queued request; the
// end of the sources is flag 0x80 on it. The client module's converter encodes the paths.
class KivdSourceRequestMessageQueue : public KivdRequestMessageQueue {
public:
    static constexpr const char* CLAZZ = "_kiv::driver::_session::q::KivdSourceRequestMessageQueue";
    static constexpr uint8_t SOURCE_FLAGS_COMPLETE_ = 0x80;

    KivdSourceRequestMessageQueue();
    ~KivdSourceRequestMessageQueue() override;

    void setResponder(::_kiv::driver::KivdResponder* responder) { responder_ = responder; }
    // False, the pending request unchanged, when its source body has no room for the path.
    virtual bool offerSource(const std::string& path);
    // Marks the end of the sources on the pending request, made empty when none is pending.
    virtual void offerSourceFinished();
    virtual bool hasSourceMessage() const { return source_ != nullptr; }

    void abort() override;
    uint64_t size() const override { return KivdRequestMessageQueue::size() + (source_ != nullptr ? 1 : 0); }
    bool isEmpty() const override { return KivdRequestMessageQueue::isEmpty() && source_ == nullptr; }
    bool isFull() const override { return KivdRequestMessageQueue::isFull() && source_ != nullptr; }
    // The pending source request first.
    ::_kiv::proto::msg::KivpMessage* poll() override;

protected:
    virtual const char* _className() const { return CLAZZ; }
    // Where the paths go in the pending request: by default its source body.
    virtual void _addPath(::_kiv::proto::msg::KivpRequestMessage& request, uint16_t length, const uint8_t* bytes);
    virtual void _markComplete(::_kiv::proto::msg::KivpRequestMessage& request);

private:
    void _createSourceMessage();

    std::unique_ptr<::_kiv::proto::msg::KivpRequestMessage> source_;
    ::_kiv::driver::KivdResponder* responder_ = nullptr;
};

}  // namespace _kiv::driver::_session::q
