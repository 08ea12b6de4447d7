#include "protocol/messages/kivp_multiple_file_sync_request_message.h"

#include <new>

#include "foundation/log/luzo_log.h"
#include "foundation/rt/exceptions.h"
#include "protocol/messages/filter/kivp_message_io_filter.h"
#include "protocol/messages/kivp_message_exception.h"
#include "protocol/messages/struct/kivp_struct_exception.h"
#include "transport/io/kivt_exceptions.h"

namespace _kiv::proto::msg {

using _struct::KivpStructException;

namespace {
uint32_t clampedTotal(uint64_t total) noexcept {
    return total > 0xFFFFFFFFULL ? 0xFFFFFFFFU : static_cast<uint32_t>(total);
}
}  // namespace

KivpMultipleFileSyncRequestMessage::KivpMultipleFileSyncRequestMessage(KivpMessageHeader* header)
    : KivpFileSyncRequestMessage(header) {
    header_->setCommandType(CMD_);
}

KivpMultipleFileSyncRequestMessage::~KivpMultipleFileSyncRequestMessage() = default;

KivpMultipleFileSyncRequestMessage* KivpMultipleFileSyncRequestMessage::createInstance() {
    std::unique_ptr<KivpMessageHeader> header(KivpMessageHeader::createInstance(false));
    auto* message = new (std::nothrow) KivpMultipleFileSyncRequestMessage(header.get());
    if (message == nullptr) {
        throw ::luzo::_rt::LuzoStdException(CLAZZ, __LINE__, std::bad_alloc());
    }
    header.release();
    return message;
}

KivpMultipleFileSyncRequestMessage* KivpMultipleFileSyncRequestMessage::createInstance(KivpMessageHeader* header) {
    if (header == nullptr) {
        throw ::luzo::_rt::LuzoNullPointerException(CLAZZ, __LINE__);
    }
    auto* message = new (std::nothrow) KivpMultipleFileSyncRequestMessage(header);
    if (message == nullptr) {
        throw ::luzo::_rt::LuzoStdException(CLAZZ, __LINE__, std::bad_alloc());
    }
    return message;
}

KivpMultipleFileSyncRequestMessage::Bundle* KivpMultipleFileSyncRequestMessage::_current() {
    if (current_ == nullptr) {
        building_.reset(new (std::nothrow) Bundle());
        if (!building_) {
            throw ::luzo::_rt::LuzoStdException(CLAZZ, __LINE__, std::bad_alloc());
        }
        current_ = building_.get();
    }
    return current_;
}

void KivpMultipleFileSyncRequestMessage::setType(uint8_t type) {
    try {
        _current()->setType(type);
    } catch (const KivpStructException& e) {
        throw KivpMessageException(CLAZZ, __LINE__, &e);
    }
}

void KivpMultipleFileSyncRequestMessage::clearType() {
    try {
        _current()->clearType();
    } catch (const KivpStructException& e) {
        throw KivpMessageException(CLAZZ, __LINE__, &e);
    }
}

void KivpMultipleFileSyncRequestMessage::setFlags(uint8_t bits) {
    try {
        _current()->setFlags(bits);
    } catch (const KivpStructException& e) {
        throw KivpMessageException(CLAZZ, __LINE__, &e);
    }
}

void KivpMultipleFileSyncRequestMessage::clearFlags(uint8_t bits) {
    try {
        _current()->clearFlags(bits);
    } catch (const KivpStructException& e) {
        throw KivpMessageException(CLAZZ, __LINE__, &e);
    }
}

void KivpMultipleFileSyncRequestMessage::setPath(char separator, uint16_t length, const void* path) {
    try {
        _current()->setPath(separator, length, path);
    } catch (const KivpStructException& e) {
        throw KivpMessageException(CLAZZ, __LINE__, &e);
    }
}

void KivpMultipleFileSyncRequestMessage::fixFileSyncRequest() {
    if (current_ == nullptr) {
        return;
    }
    if (building_ != nullptr && current_ == building_.get()) {
        entries_.push_back(std::move(building_));
    }
    current_ = nullptr;
    lengthCache_ = 0;
    lengthCache_ = _length();
}

void KivpMultipleFileSyncRequestMessage::next() {
    if (cursor_ >= entries_.size()) {
        throw KivpMessageException(CLAZZ, __LINE__, "Already reached to the end of the iterator.");
    }
    // An entry being built but never appended is given up once the cursor moves on.
    building_.reset();
    current_ = entries_[cursor_++].get();
}

uint32_t KivpMultipleFileSyncRequestMessage::_length() {
    if (lengthCache_ == 0) {
        uint64_t total = static_cast<uint64_t>(header_->_length()) + PAYLOAD_HEAD_LENGTH_;
        try {
            for (const auto& entry : entries_) {
                total += entry->_length();
            }
        } catch (const KivpStructException& e) {
            throw KivpMessageException(CLAZZ, __LINE__, &e);
        }
        lengthCache_ = clampedTotal(total);
    }
    return lengthCache_;
}

uint32_t KivpMultipleFileSyncRequestMessage::_fix2send() {
    firstBodyId_ = entries_.empty() ? 0 : ENTRY_ID_;
    try {
        for (size_t i = 0; i < entries_.size(); ++i) {
            entries_[i]->setNextMessageBody(i + 1 < entries_.size() ? ENTRY_ID_ : 0);
        }
        for (const auto& entry : entries_) {
            entry->_fix2send();
        }
    } catch (const KivpStructException& e) {
        throw KivpMessageException(CLAZZ, __LINE__, &e);
    }
    header_->_fix2send();
    lengthCache_ = 0;
    lengthCache_ = header_->_fix_length2send(_length());
    return lengthCache_;
}

void KivpMultipleFileSyncRequestMessage::s_send(filter::KivpMessageIOFilter* filter) {
    header_->s_send(filter);
    if (netio_ != 0) {
        return;
    }
    filter->msg_payload_start(this);
    filter->s_send8(firstBodyId_);
    filter->s_send8(0);
    filter->s_send16(0);
    filter->s_send32(0);
    netio_ += PAYLOAD_HEAD_LENGTH_;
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

void KivpMultipleFileSyncRequestMessage::s_recv(filter::KivpMessageIOFilter* filter) {
    if (netio_ != 0) {
        return;
    }
    filter->msg_payload_start(this);
    try {
        uint8_t head[PAYLOAD_HEAD_LENGTH_];
        const size_t got = filter->s_recv(head, sizeof(head), 0, false);
        if (got < sizeof(head)) {
            _LUZOLogInfo(CLAZZ, 0, __LINE__, "Unexpected end of stream (%zu < %u).", got, PAYLOAD_HEAD_LENGTH_);
            throw ::_kiv::transport::io::KivtIOException(CLAZZ, __LINE__);
        }
        firstBodyId_ = head[0];
        netio_ += PAYLOAD_HEAD_LENGTH_;
        uint8_t id = firstBodyId_;
        while (id == ENTRY_ID_) {
            std::unique_ptr<Bundle> entry(new (std::nothrow) Bundle());
            if (entry == nullptr) {
                throw ::luzo::_rt::LuzoStdException(CLAZZ, __LINE__, std::bad_alloc());
            }
            entry->s_recv(filter);
            id = entry->getNextMessageBody();
            entries_.push_back(std::move(entry));
        }
        if (id != 0) {
            _LUZOLogInfo(CLAZZ, 0, __LINE__, "Unknown next message body on MultipleFileSyncRequestMessage (%u).",
                         static_cast<unsigned>(id));
            throw KivpMessageException(CLAZZ, __LINE__);
        }
    } catch (const KivpStructException& e) {
        throw KivpMessageException(CLAZZ, __LINE__, &e);
    }
    filter->msg_payload_end();
    _LUZOVLogDebug(CLAZZ, 0, __LINE__, "[%02x]", firstBodyId_);
}

}  // namespace _kiv::proto::msg
