#include "transfer/session/kivp_data_chunk_message_queue.h"

#include "foundation/log/luzo_log.h"
#include "foundation/rt/exceptions.h"
#include "protocol/messages/kivp_data_chunk_messages.h"
#include "protocol/messages/struct/body/kivp_struct_data_chunk_extension_bodies.h"
#include "protocol/session/kivp_session_clock.h"
#include "transfer/initiator/kivdti_data_chunk.h"
#include "transport/kivt_clock.h"

namespace _kiv::driver::transfer::session::initiator {

namespace lr = ::luzo::_rt;
using ::_kiv::driver::transfer::initiator::KivdtiDataChunk;
using ::_kiv::proto::KivpSessionClock;
using ::_kiv::proto::msg::KivpDataChunkMessage;
using ::_kiv::proto::msg::KivpMultipleDataChunkMessage;
using ::_kiv::proto::msg::KivpSingleDataChunkMessage;
using ::_kiv::proto::msg::_struct::body::KivpStructDataChunkSliceExtensionBody;

namespace {

constexpr const char* MARK_ = "data_chunk_msg_queue";
constexpr uint8_t EXTRA_ALIGNED_ = 0x80;
constexpr uint8_t EXTRA_MALLOC_TYPE2_ = 0x20;
constexpr uint8_t EXTRA_MALLOC_TYPE3_ = 0x10;
constexpr uint8_t EXTRA_CACHED_ = 0x01;

// What the receiving side is to expect of its buffer; false when no extra info is carried.
bool extraInfoFlags(const KivdtiDataChunk& chunk, bool slice, uint8_t& flags) {
    const bool aligned = chunk.getAlignmentExpected() && (!slice || chunk.getDataSize() != 0);
    if (!aligned && chunk.getSparseHole() == 0) {
        return false;
    }
    flags = 0;
    if (aligned) {
        flags = EXTRA_ALIGNED_;
        switch (chunk.getMallocTypeExpected()) {
            case 1:
                break;
            case 2:
                flags |= EXTRA_MALLOC_TYPE2_;
                break;
            case 3:
                flags |= EXTRA_MALLOC_TYPE3_;
                break;
            default:
                throw lr::LuzoIllegalArgumentException(KivpDataChunkMessageQueue::CLAZZ, __LINE__);
        }
        if (chunk.getMallocCacheExpected()) {
            flags |= EXTRA_CACHED_;
        }
    }
    return true;
}

// Fills one chunk into a single message or the bundle's current slice: the same setters on both.
template <class Message>
void fill(Message& message, KivdtiDataChunk& chunk, bool slice) {
    uint8_t flags = 0;
    const bool extra = extraInfoFlags(chunk, slice, flags);
    const uint64_t offset = chunk.getDataOffset();
    const uint64_t length = chunk.getDataSize();
    const int mallocType = chunk.getDataPtrMallocType();
    const bool mallocCache = chunk.getDataPtrMallocCache();
    const uint64_t aligned = chunk.getDataSizeAligned();
    message.setFileSequence(chunk.getFileSequence());
    message.setData(offset, length, chunk.takeDataPtr(), mallocType, mallocCache, aligned);
    if (chunk.getHashSize() != 0 && chunk.getHashPtr() != nullptr) {
        const uint8_t algorithm = chunk.getHashAlgorithm();
        const uint16_t hashLength = static_cast<uint16_t>(chunk.getHashSize());
        message.setDigest(algorithm, hashLength, chunk.takeHashPtr());
    }
    if (extra) {
        _LUZOLogDebug(KivpDataChunkMessageQueue::CLAZZ, 0, __LINE__,
                      slice ? "add_data_chunk extra_info[flags=%02x, spec_algin=%u, sparse_hole=%u], off=%llu"
                            : "create_single_data_chunk extra_info[flags=%02x, spec_algin=%u, sparse_hole=%u], off=%llu",
                      flags, chunk.getSpecificAlignment(), chunk.getSparseHole(),
                      static_cast<unsigned long long>(offset));
        message.setExtraInfo(flags, chunk.getSpecificAlignment(), chunk.getSparseHole());
    }
    if (chunk.hasFin()) {
        message.setFin(chunk.getFinFileSize(), chunk.getFileHashAlgorithm(),
                       static_cast<uint16_t>(chunk.getFileHashSize()), chunk.getFileHashPtr());
    }
    if (chunk.hasOperation()) {
        message.setFileOperation();
    }
}

}  // namespace

KivpDataChunkMessageQueue::KivpDataChunkMessageQueue() {
    limitation_.setMark(MARK_);
    clockState_ = KivpSessionClock::now(&lastFlush_);
}

KivpDataChunkMessageQueue::~KivpDataChunkMessageQueue() = default;

bool KivpDataChunkMessageQueue::_accepts(const char* name) {
    return bytes_ < capacity_ && limitation_.moreThan(static_cast<unsigned long long>(bytes_), name);
}

bool KivpDataChunkMessageQueue::isFull() { return !_accepts("is_full"); }

void KivpDataChunkMessageQueue::_push(KivpDataChunkMessage* message, uint64_t length) {
    messages_.emplace_back(message);
    count_++;
    bytes_ += length;
}

KivpDataChunkMessage* KivpDataChunkMessageQueue::poll() {
    if (messages_.empty()) {
        return nullptr;
    }
    KivpDataChunkMessage* message = messages_.front().release();
    messages_.pop_front();
    count_--;
    const uint64_t length = message->_length();
    bytes_ = bytes_ > length ? bytes_ - length : 0;
    return message;
}

void KivpDataChunkMessageQueue::flushBuffered() {
    if (bundle_) {
        _LUZOLogDebug(CLAZZ, 0, __LINE__, "flush_buffered %zu bytes/%zu chunks ...",
                      static_cast<size_t>(bundle_->_length()),
                      static_cast<size_t>(bundle_->getNumberOfDataChunkSlices()));
        // Its bytes are counted already.
        messages_.emplace_back(bundle_.release());
        count_++;
    }
    struct timeval now {0, 0};
    if (KivpSessionClock::now(&now) == 0) {
        lastFlush_ = now;
    }
}

void KivpDataChunkMessageQueue::abort() {
    flushBuffered();
    while (KivpDataChunkMessage* message = poll()) {
        delete message;
    }
}

void KivpDataChunkMessageQueue::setMaximumSizeOfDataChunks(uint32_t size) {
    maximumSize_ = size;
    _LUZOLogDebug(CLAZZ, 0, __LINE__, "set_maxsize_dchunk %u.", size);
}

void KivpDataChunkMessageQueue::setCapacity(uint64_t bytes) {
    capacity_ = bytes;
    _LUZOLogDebug(CLAZZ, 0, __LINE__, "set_capacity done (%zu).", static_cast<size_t>(bytes));
}

void KivpDataChunkMessageQueue::setupMaxBufferSizeLimit(bool channelBonding, bool encryption, bool compression,
                                                        bool asyncLinux) {
    const int factor = 1 + ((channelBonding || encryption || compression) ? 1 : 0) + (asyncLinux ? 1 : 0);
    const int previous = limitation_.getFactor();
    limitation_.setFactor(factor);
    if (factor != previous) {
        _LUZOLogDebug(CLAZZ, 0, __LINE__,
                      "max_buffer_size_limit_factor[data_chunk_msg_queue] updated %d (limit %lld in bytes, "
                      "channel_bonding %d, encryption %d, compression %d, async_linux %d)",
                      factor, limitation_.getLimit(), channelBonding ? 1 : 0, encryption ? 1 : 0, compression ? 1 : 0,
                      asyncLinux ? 1 : 0);
    }
}

bool KivpDataChunkMessageQueue::_timedFlushDue() {
    if (clockState_ != 0) {
        return false;
    }
    struct timeval now {0, 0};
    if (KivpSessionClock::now(&now) != 0) {
        return false;
    }
    // A clock that went back counts as due, so a bundle never waits on a bad reading.
    const long long elapsed = ::_kiv::transport::_kivtMicrosecondsBetween(lastFlush_, now);
    return elapsed >= TIMED_FLUSH_MICROSECONDS_ || elapsed <= 0;
}

void KivpDataChunkMessageQueue::_addSlice(KivpMultipleDataChunkMessage& bundle, KivdtiDataChunk& chunk) {
    fill(bundle, chunk, true);
    bundle.fixDataChunkSlice();
}

KivpDataChunkMessage* KivpDataChunkMessageQueue::_createSingle(KivdtiDataChunk& chunk, bool afterSignal) {
    std::unique_ptr<KivpSingleDataChunkMessage> single(KivpSingleDataChunkMessage::createInstance(chunk.getFileSequence()));
    if (!single) {
        throw lr::LuzoNullPointerException(CLAZZ, __LINE__);
    }
    single->setAfterSignal(afterSignal);
    fill(*single, chunk, false);
    return single.release();
}

bool KivpDataChunkMessageQueue::offer(KivdtiDataChunk* chunk, bool afterSignal) {
    if (chunk == nullptr) {
        throw lr::LuzoNullPointerException(CLAZZ, __LINE__);
    }
    if (!_accepts("offer")) {
        return false;
    }
    const uint64_t size = chunk->getDataSize();
    const uint64_t payloadLimit = KivpStructDataChunkSliceExtensionBody::getMaximumPayloadLength();
    const uint64_t bundleLimit = maximumSize_;
    if (bundle_) {
        const uint64_t before = bundle_->_length();
        if (size <= payloadLimit && before + size <= bundleLimit) {
            _addSlice(*bundle_, *chunk);
            bytes_ += bundle_->_length() - before;
            // A bundle that filled the queue leaves too: held back, it would keep the queue full while
            // the sender had nothing to take, and the producer would wait for room for ever.
            if (chunk->hasFlush() || bundle_->_length() >= bundleLimit || !_accepts(nullptr)) {
                flushBuffered();
            } else if (_timedFlushDue()) {
                flushBuffered();
            }
            return true;
        }
        flushBuffered();
    }
    if (size <= payloadLimit && !chunk->hasFlush() && size < (bundleLimit >> 1)) {
        std::unique_ptr<KivpMultipleDataChunkMessage> bundle(KivpMultipleDataChunkMessage::createInstance());
        if (!bundle) {
            throw lr::LuzoNullPointerException(CLAZZ, __LINE__);
        }
        bundle->setAfterSignal(afterSignal);
        _addSlice(*bundle, *chunk);
        bytes_ += bundle->_length();
        bundle_ = std::move(bundle);
        if (!_accepts(nullptr)) {
            flushBuffered();
        }
        return true;
    }
    std::unique_ptr<KivpDataChunkMessage> single(_createSingle(*chunk, afterSignal));
    const uint64_t length = single->_length();
    _push(single.release(), length);
    return true;
}

}  // namespace _kiv::driver::transfer::session::initiator
