#pragma once

#include <cstdint>
#include <memory>

#include "driver/_session/kivd_session_queues.h"
#include "foundation/log/luzo_log.h"
#include "foundation/rt/exceptions.h"
#include "protocol/messages/kivp_text_block_messages.h"
#include "protocol/session/kivp_string.h"

namespace _kiv::driver::text {

// The serving side's texts of a text operation, bundled into multiple text block messages up to
// the bundle limits (count and size; both 0 until set). The limits are compared before a text is
// added, so a new bundle always takes its first text and stays open even when it reaches a
// limit; with both limits 0 every text closes the bundle before it and waits for the next text,
// a flush, a shutdown, a reset or the end of the offers. Only a full queue (128 or more bundles
// and more than 0x3FFFFF bytes, the open bundle counted) refuses a text. Not locked itself: the
// adapter calls it under its mutex.
//
// Driver is the serving driver that converts the texts; Text its text record. Each operation
// writes the entry fields besides the text (_setEntry).
template <class Driver, class Text>
class KivdTextBlockMessageQueue : public ::_kiv::driver::_session::q::KivdBundlingSupportedMessageQueue {
public:
    ~KivdTextBlockMessageQueue() override = default;

    bool isFull() const override { return size() >= FULL_COUNT_ && getByteTotal() + bufferedLength_ > FULL_BYTES_; }
    bool hasBuffered() const override { return buffered_ != nullptr; }
    // False, adding nothing, while full; the text stays the caller's. Null is a
    // LuzoNullPointerException.
    virtual bool offer(const Text* text) {
        if (isFull()) {
            return false;
        }
        _createRequestMessage(text);
        return true;
    }

protected:
    void _setDriver(Driver* driver) { driver_ = driver; }

    void _createRequestMessage(const Text* text) {
        if (text == nullptr) {
            throw ::luzo::_rt::LuzoNullPointerException(_className(), __LINE__);
        }
        if (buffered_ != nullptr && bufferedLength_ < _getMaximumSizeOfMessagesOnce() &&
            buffered_->getNumberOfTextBlocks() < _getMaximumNumberOfMessagesOnce()) {
            bufferedLength_ += _addRequest(buffered_.get(), text);
            if (bufferedLength_ >= _getMaximumSizeOfMessagesOnce() ||
                buffered_->getNumberOfTextBlocks() >= _getMaximumNumberOfMessagesOnce()) {
                _flushBuffered();
            }
            return;
        }
        _flushBuffered();
        if (buffered_ != nullptr) {
            throw ::luzo::_rt::LuzoIllegalStateException(_className(), __LINE__, "A bundle is still open.");
        }
        std::unique_ptr<::_kiv::proto::msg::KivpMultipleTextBlockMessage> bundle(
            ::_kiv::proto::msg::KivpMultipleTextBlockMessage::createInstance());
        bundle->setAfterSignal(isSignaled());
        _addRequest(bundle.get(), text);
        bufferedLength_ = bundle->_length();
        buffered_ = std::move(bundle);
    }
    // Appends one entry: the operation's fields, the converted text; the growth of the bundle.
    uint32_t _addRequest(::_kiv::proto::msg::KivpMultipleTextBlockMessage* bundle, const Text* text) {
        if (bundle == nullptr || text == nullptr) {
            throw ::luzo::_rt::LuzoNullPointerException(_className(), __LINE__);
        }
        if (driver_ == nullptr) {
            throw ::luzo::_rt::LuzoIllegalStateException(_className(), __LINE__, "No serving module is bound.");
        }
        const uint32_t before = bundle->_length();
        std::unique_ptr<::_kiv::proto::KivpString> converted(driver_->convert(text->getText()));
        _setEntry(*bundle, *text);
        bundle->setTextBlockText(converted->getLength(), converted->getBytesPtr());
        bundle->fixTextBlock();
        return bundle->_length() - before;
    }
    void _flushBuffered() override {
        if (buffered_ == nullptr) {
            return;
        }
        _LUZOLogDebug(_className(), 0, __LINE__, "flush_buffered %zu bytes/%zu requests ...",
                      static_cast<size_t>(bufferedLength_), static_cast<size_t>(buffered_->getNumberOfTextBlocks()));
        const uint64_t length = bufferedLength_;
        bufferedLength_ = 0;
        _pushCounted(buffered_.release(), length);
    }

    // The entry's sequence, flags and separators.
    virtual void _setEntry(::_kiv::proto::msg::KivpMultipleTextBlockMessage& bundle, const Text& text) = 0;
    virtual const char* _className() const = 0;

private:
    Driver* driver_ = nullptr;
    std::unique_ptr<::_kiv::proto::msg::KivpMultipleTextBlockMessage> buffered_;
    uint64_t bufferedLength_ = 0;
};

}  // namespace _kiv::driver::text
