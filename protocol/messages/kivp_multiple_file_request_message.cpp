#include "protocol/messages/kivp_multiple_file_request_message.h"

#include <new>

#include "foundation/log/luzo_log.h"
#include "foundation/rt/exceptions.h"
#include "protocol/messages/filter/kivp_message_io_filter.h"
#include "protocol/messages/kivp_message_body_chain.h"
#include "transport/io/kivt_exceptions.h"

namespace _kiv::proto::msg {

using _struct::KivpStructException;

KivpMultipleFileRequestMessage::KivpMultipleFileRequestMessage(KivpMessageHeader* header)
    : KivpFileRequestMessage(header) {
    header_->setCommandType(CMD_);
}

KivpMultipleFileRequestMessage::~KivpMultipleFileRequestMessage() = default;

KivpMultipleFileRequestMessage* KivpMultipleFileRequestMessage::createInstance() {
    std::unique_ptr<KivpMessageHeader> header(KivpMessageHeader::createInstance(false));
    auto* message = new (std::nothrow) KivpMultipleFileRequestMessage(header.get());
    if (message == nullptr) {
        throw ::luzo::_rt::LuzoStdException(CLAZZ, __LINE__, std::bad_alloc());
    }
    header.release();
    return message;
}

KivpMultipleFileRequestMessage* KivpMultipleFileRequestMessage::createInstance(KivpMessageHeader* header) {
    if (header == nullptr) {
        throw ::luzo::_rt::LuzoNullPointerException(CLAZZ, __LINE__);
    }
    auto* message = new (std::nothrow) KivpMultipleFileRequestMessage(header);
    if (message == nullptr) {
        throw ::luzo::_rt::LuzoStdException(CLAZZ, __LINE__, std::bad_alloc());
    }
    return message;
}

KivpMultipleFileRequestMessage::Bundle* KivpMultipleFileRequestMessage::_entry() {
    if (current_ == nullptr) {
        if (entries_.capacity() == 0) {
            _reserve();
        }
        newEntry_ = _struct::body::_kivp_arena_new<Bundle>(&arena_, CLAZZ, __LINE__, &arena_);
        current_ = newEntry_.get();
    }
    return current_;
}

void KivpMultipleFileRequestMessage::_reserve() {
    try {
        entries_.reserve(ENTRIES_RESERVED_);
    } catch (const std::bad_alloc& e) {
        throw ::luzo::_rt::LuzoStdException(CLAZZ, __LINE__, e);
    }
}

void KivpMultipleFileRequestMessage::fixFileRequest() {
    if (current_ == nullptr) {
        return;
    }
    if (newEntry_ != nullptr && current_ == newEntry_.get()) {
        // Added only to a sum already known; an unknown sum is counted afresh when asked.
        if (lengthInFileKnown_) {
            lengthInFileCache_ += current_->getFileLength();
        }
    } else {
        // A listed entry is already in the sum, and may have changed since.
        lengthInFileKnown_ = false;
    }
    // The chain's count of the entries is this message's own.
    static_assert(FIXED_LEN_ == chain::PAYLOAD_HEAD_LENGTH);
    chain::fixCurrentKeepingLength(CLAZZ, header_.get(), entries_, newEntry_, current_, lengthCache_);
}

void KivpMultipleFileRequestMessage::next() {
    if (cursor_ >= entries_.size()) {
        throw KivpMessageException(CLAZZ, __LINE__, "Already reached to the end of the iterator.");
    }
    // An entry being built but never appended is given up once the cursor moves on.
    newEntry_.reset();
    current_ = entries_[cursor_++].get();
}

uint32_t KivpMultipleFileRequestMessage::_length() {
    if (lengthCache_ == 0) {
        uint64_t total = static_cast<uint64_t>(header_->_length()) + FIXED_LEN_;
        for (const auto& entry : entries_) {
            total += entry->_length();
        }
        lengthCache_ = chain::clampedTotal(total);
    }
    return lengthCache_;
}

uint64_t KivpMultipleFileRequestMessage::_lengthInFile() {
    if (!lengthInFileKnown_) {
        uint64_t sum = 0;
        for (const auto& entry : entries_) {
            sum += entry->getFileLength();
        }
        lengthInFileCache_ = sum;
        lengthInFileKnown_ = true;
    }
    return lengthInFileCache_;
}

uint32_t KivpMultipleFileRequestMessage::_fix2send() {
    firstBodyId_ = entries_.empty() ? 0 : ENTRY_ID_;
    // The entries are counted as they are fixed, not walked again for the length.
    uint64_t total = FIXED_LEN_;
    try {
        for (size_t i = 0; i < entries_.size(); ++i) {
            entries_[i]->setNextMessageBody(i + 1 < entries_.size() ? ENTRY_ID_ : 0);
            total += entries_[i]->_fix2send();
        }
    } catch (const KivpStructException& e) {
        throw KivpMessageException(CLAZZ, __LINE__, &e);
    }
    header_->_fix2send();
    total += header_->_length();
    lengthCache_ = header_->_fix_length2send(chain::clampedTotal(total));
    return lengthCache_;
}

void KivpMultipleFileRequestMessage::s_send(filter::KivpMessageIOFilter* filter) {
    header_->s_send(filter);
    if (transferred_ != 0) {
        return;
    }
    filter->msg_payload_start(this);
    filter->s_send8(firstBodyId_);
    filter->s_send8(0);
    filter->s_send16(0);
    filter->s_send32(0);
    transferred_ += FIXED_LEN_;
    try {
        for (const auto& entry : entries_) {
            entry->s_send(filter);
        }
    } catch (const KivpStructException& e) {
        throw KivpMessageException(CLAZZ, __LINE__, &e);
    }
    filter->msg_payload_end();
    _LUZOVLogDebug(CLAZZ, 0, __LINE__, "[%02x]", firstBodyId_);
}

void KivpMultipleFileRequestMessage::s_recv(filter::KivpMessageIOFilter* filter) {
    if (transferred_ != 0) {
        return;
    }
    filter->msg_payload_start(this);
    try {
        uint8_t fixed[FIXED_LEN_];
        const size_t got = filter->s_recv(fixed, sizeof(fixed), 0, false);
        if (got < sizeof(fixed)) {
            _LUZOLogInfo(CLAZZ, 0, __LINE__, "Unexpected end of stream (%zu < %u).", got, FIXED_LEN_);
            throw ::_kiv::transport::io::KivtIOException(CLAZZ, __LINE__);
        }
        firstBodyId_ = fixed[0];
        transferred_ += FIXED_LEN_;
        uint8_t id = firstBodyId_;
        while (id == ENTRY_ID_) {
            if (entries_.capacity() == 0) {
                _reserve();
            }
            _struct::body::KivpStructArenaPtr<Bundle> entry =
                _struct::body::_kivp_arena_new<Bundle>(&arena_, CLAZZ, __LINE__, &arena_);
            entry->s_recv(filter);
            id = entry->getNextMessageBody();
            entries_.push_back(std::move(entry));
            lengthInFileKnown_ = false;
        }
        if (id != 0) {
            _LUZOLogInfo(CLAZZ, 0, __LINE__, "Unknown next message body on MultipleFileRequestMessage (%u).",
                         static_cast<unsigned>(id));
            throw KivpMessageException(CLAZZ, __LINE__, "Unknown next message body on MultipleFileRequestMessage.");
        }
    } catch (const KivpStructException& e) {
        throw KivpMessageException(CLAZZ, __LINE__, &e);
    }
    filter->msg_payload_end();
    _LUZOVLogDebug(CLAZZ, 0, __LINE__, "[%02x]", firstBodyId_);
}

void KivpMultipleFileRequestMessage::setDigest(uint8_t algorithm, uint8_t lengthMinusOne, const uint8_t* bytes) {
    try {
        _entry()->setDigest(algorithm, lengthMinusOne, bytes);
    } catch (const KivpStructException& e) {
        throw KivpMessageException(CLAZZ, __LINE__, &e);
    }
}

void KivpMultipleFileRequestMessage::setFileAttributes(uint8_t type, uint16_t length, const uint8_t* bytes) {
    try {
        _entry()->setFileAttributes(type, length, bytes);
    } catch (const KivpStructException& e) {
        throw KivpMessageException(CLAZZ, __LINE__, &e);
    }
}

void KivpMultipleFileRequestMessage::setPath(char separator, uint16_t length, const uint8_t* bytes, bool isFile,
                                             bool isDirectory, bool isPath, bool isRelative) {
    try {
        _entry()->setPath(separator, length, bytes, isFile, isDirectory, isPath, isRelative);
    } catch (const KivpStructException& e) {
        throw KivpMessageException(CLAZZ, __LINE__, &e);
    }
}

void KivpMultipleFileRequestMessage::setLinkTargetName(uint16_t length, const uint8_t* bytes) {
    try {
        _entry()->setLinkTargetName(length, bytes);
    } catch (const KivpStructException& e) {
        throw KivpMessageException(CLAZZ, __LINE__, &e);
    }
}

void KivpMultipleFileRequestMessage::nextDirectoryRequest() {
    if (current_ == nullptr) {
        throw KivpMessageException(CLAZZ, __LINE__);
    }
    try {
        current_->nextDirectoryRequest();
    } catch (const KivpStructException& e) {
        throw KivpMessageException(CLAZZ, __LINE__, &e);
    }
}

void KivpMultipleFileRequestMessage::setDirectoryRequestFileAttributes(uint8_t type, uint16_t length,
                                                                       const uint8_t* bytes) {
    try {
        _entry()->setDirectoryRequestFileAttributes(type, length, bytes);
    } catch (const KivpStructException& e) {
        throw KivpMessageException(CLAZZ, __LINE__, &e);
    }
}

void KivpMultipleFileRequestMessage::setDirectoryRequestPath(uint16_t length, const uint8_t* bytes) {
    try {
        _entry()->setDirectoryRequestPath(length, bytes);
    } catch (const KivpStructException& e) {
        throw KivpMessageException(CLAZZ, __LINE__, &e);
    }
}

void KivpMultipleFileRequestMessage::setRemoveFileRequestPath(char separator, uint16_t length, const uint8_t* bytes,
                                                              bool first, bool second, bool third, bool fourth) {
    try {
        _entry()->setRemoveFileRequestPath(separator, length, bytes, first, second, third, fourth);
    } catch (const KivpStructException& e) {
        throw KivpMessageException(CLAZZ, __LINE__, &e);
    }
}

void KivpMultipleFileRequestMessage::setMakeDirectoryRequestPath(char separator, uint16_t length,
                                                                 const uint8_t* bytes) {
    try {
        _entry()->setMakeDirectoryRequestPath(separator, length, bytes);
    } catch (const KivpStructException& e) {
        throw KivpMessageException(CLAZZ, __LINE__, &e);
    }
}

void KivpMultipleFileRequestMessage::nextExtraOptions() {
    if (current_ == nullptr) {
        throw KivpStructException(CLAZZ, __LINE__);
    }
    current_->nextExtraOptions();
}

bool KivpMultipleFileRequestMessage::hasTransferFileRequestExtraOptionsFlags(uint16_t mask) const {
    return hasTransferFileRequestExtraOptions() && current_->getTransferFileRequestExtraOptions()->hasFlags(mask);
}

_struct::body::KivpStructTransferFileRequestExtraOptions* KivpMultipleFileRequestMessage::_transfer_options() {
    Bundle* entry = _entry();
    if (!entry->hasTransferFileRequestExtraOptions()) {
        entry->setOperationType(
            _struct::body::KivpStructFileRequestExtraOptionsExtensionBody::OPERATION_TYPE_TRANSFER_);
    }
    return entry->getTransferFileRequestExtraOptions();
}

void KivpMultipleFileRequestMessage::setTransferFileRequestExtraOptionsFlags(uint16_t mask) {
    _transfer_options()->setFlags(mask);
}

void KivpMultipleFileRequestMessage::clearTransferFileRequestExtraOptionsFlags(uint16_t mask) {
    _transfer_options()->clearFlags(mask);
}

}  // namespace _kiv::proto::msg
