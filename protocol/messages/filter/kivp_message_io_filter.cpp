/*
 * Puts one owned stage behind a common send and receive interface, so that messages need not know
 * whether they talk to a transport, a cipher or a compressor. The factories build a stage, hand it
 * to createStageIOFilter and return a filter the caller owns. Sends and reads are first checked
 * against the stage's kind, and reads inside a payload are also charged to reader_, which holds
 * what is left of the declared message length. That bound is opened by _open_message_payload after
 * the headers and closed by the first read of the next message.
 */
#include "protocol/messages/filter/kivp_message_io_filter.h"

#include <new>
#include <utility>

#include "foundation/log/luzo_log.h"
#include "foundation/rt/exceptions.h"
#include "protocol/messages/filter/kivp_message_compression_filter.h"
#include "protocol/messages/filter/kivp_message_decompression_filter.h"
#include "protocol/messages/filter/kivp_message_decryption_filter.h"
#include "protocol/messages/filter/kivp_message_encryption_filter.h"

namespace _kiv::proto::msg::filter {

using Kind = KivpMessageIOStage::Kind;

KivpMessageIOFilterCallback::~KivpMessageIOFilterCallback() = default;

KivpMessageIOFilter* KivpMessageIOFilter::createStageIOFilter(KivpMessageIOStage* stage) {
    // Ownership is taken before anything can fail, so the stage is deleted on each error path and
    // the caller must not delete it after an exception.
    std::unique_ptr<KivpMessageIOStage> owned(stage);
    if (!owned) {
        throw ::luzo::_rt::LuzoNullPointerException(CLAZZ, __LINE__);
    }
    auto* filter = new (std::nothrow) KivpMessageIOFilter(std::move(owned));
    if (filter == nullptr) {
        throw ::luzo::_rt::LuzoStdException(CLAZZ, __LINE__, std::bad_alloc());
    }
    return filter;
}

namespace {

// A new stage of the given class; what its constructor refuses passes through.
template <typename Stage, typename... Args>
Stage* newStage(int32_t line, Args&&... args) {
    Stage* stage = nullptr;
    // Memory can run out in two ways: the nothrow new returns null for the object itself, while an
    // allocation inside the constructor throws bad_alloc. Both end as a LuzoStdException carrying
    // the factory's line.
    try {
        stage = new (std::nothrow) Stage(std::forward<Args>(args)...);
    } catch (const std::bad_alloc& e) {
        throw ::luzo::_rt::LuzoStdException(KivpMessageIOFilter::CLAZZ, line, e);
    }
    if (stage == nullptr) {
        throw ::luzo::_rt::LuzoStdException(KivpMessageIOFilter::CLAZZ, line, std::bad_alloc());
    }
    // The stage has no owner at this point; the factories pass it straight to createStageIOFilter,
    // which wraps it at once.
    return stage;
}

// The held stage as its own class. The kind alone does not prove the class (any stage may
// report any kind), so the cast decides.
template <typename Stage>
Stage* stageAs(KivpMessageIOStage* stage, Kind kind, Kind wanted) noexcept {
    // The pointer form of dynamic_cast gives null for a null stage or another class instead of
    // throwing, which keeps this noexcept.
    return kind == wanted ? dynamic_cast<Stage*>(stage) : nullptr;
}

}  // namespace

// Cipher id, key length and digest are not checked here; the stage's constructor judges them, and
// its exception reaches the caller before any filter exists.
KivpMessageIOFilter* KivpMessageIOFilter::createEncryptionIOFilter(uint8_t cipherId, const uint8_t* key,
                                                                   size_t keyLength, uint8_t digestId,
                                                                   bool noDataIntegrityChecking,
                                                                   const uint8_t* aaData, size_t aaDataLength) {
    return createStageIOFilter(newStage<KivpMessageEncryptionFilter>(
        __LINE__, cipherId, key, keyLength, digestId, noDataIntegrityChecking, aaData, aaDataLength));
}

KivpMessageIOFilter* KivpMessageIOFilter::createDecryptionIOFilter(uint8_t cipherId, const uint8_t* key,
                                                                   size_t keyLength, uint8_t digestId,
                                                                   bool noDataIntegrityChecking,
                                                                   const uint8_t* aaData, size_t aaDataLength) {
    return createStageIOFilter(newStage<KivpMessageDecryptionFilter>(
        __LINE__, cipherId, key, keyLength, digestId, noDataIntegrityChecking, aaData, aaDataLength));
}

KivpMessageIOFilter* KivpMessageIOFilter::createCompressionIOFilter(uint16_t levelFlag) {
    return createStageIOFilter(newStage<KivpMessageCompressionFilter>(__LINE__, levelFlag));
}

KivpMessageIOFilter* KivpMessageIOFilter::createDecompressionIOFilter() {
    return createStageIOFilter(newStage<KivpMessageDecompressionFilter>(__LINE__));
}

KivpMessageEncryptionFilter* KivpMessageIOFilter::getEncryptionFilter() const noexcept {
    return stageAs<KivpMessageEncryptionFilter>(stage_.get(), kind_, Kind::ENCRYPTION);
}

KivpMessageDecryptionFilter* KivpMessageIOFilter::getDecryptionFilter() const noexcept {
    return stageAs<KivpMessageDecryptionFilter>(stage_.get(), kind_, Kind::DECRYPTION);
}

KivpMessageCompressionFilter* KivpMessageIOFilter::getCompressionFilter() const noexcept {
    return stageAs<KivpMessageCompressionFilter>(stage_.get(), kind_, Kind::COMPRESSION);
}

KivpMessageDecompressionFilter* KivpMessageIOFilter::getDecompressionFilter() const noexcept {
    return stageAs<KivpMessageDecompressionFilter>(stage_.get(), kind_, Kind::DECOMPRESSION);
}

// stage_ is declared before kind_, so it is already filled when kind_ is read from it; the
// parameter is empty by then. The stage must not be null, which createStageIOFilter ensures. The
// kind is asked once and kept for the filter's life.
KivpMessageIOFilter::KivpMessageIOFilter(std::unique_ptr<KivpMessageIOStage> stage)
    : stage_(std::move(stage)), kind_(stage_->getStageKind()) {}

KivpMessageIOFilter::~KivpMessageIOFilter() = default;

// Takes the caller's line so that the log entry and the exception point at the refused operation.
// It does not return, so callers may use stage_ right after the check.
void KivpMessageIOFilter::_refuse(int32_t line) const {
    _LUZOLogUnexpected(CLAZZ, 0, line, "Internal error.");
    throw ::luzo::_rt::LuzoStdException(CLAZZ, line);
}

// Tells whether header and payload notifications go on to the stage. A transport stage gets none:
// the calls below then return without effect and without an error.
bool KivpMessageIOFilter::_forwards_notifications() const {
    if (!stage_) {
        _refuse(__LINE__);
    }
    return kind_ != Kind::TRANSPORT;
}

void KivpMessageIOFilter::s_send(const void* data, size_t length, int flags) {
    // Encryption and compression stages accept writes, decryption and decompression stages supply
    // reads, and a transport does both. Using the wrong direction is an internal error, not an
    // empty result.
    if (!stage_ || kind_ == Kind::DECRYPTION || kind_ == Kind::DECOMPRESSION) {
        _refuse(__LINE__);
    }
    stage_->s_send(data, length, flags);
}

// Reads up to length bytes from the stage and returns how many came. Inside a payload the request
// must fit into what the message has left.
size_t KivpMessageIOFilter::s_recv(void* buffer, size_t length, int flags, bool messageStart) {
    if (!stage_ || kind_ == Kind::ENCRYPTION || kind_ == Kind::COMPRESSION) {
        _refuse(__LINE__);
    }
    if (messageStart) {
        // A new message begins: whatever the last one left unread is not skipped.
        reader_._close();
        // The first read of a message runs without a bound, since its length is not known until
        // the headers have been read.
        return stage_->s_recv(buffer, length, flags, messageStart);
    }
    // Must come before the stage is asked: a request past the declared length throws while the
    // next message's bytes are still untouched. With no bound open the read passes.
    reader_._admit(length);
    const size_t got = stage_->s_recv(buffer, length, flags, messageStart);
    if (reader_.isOpen()) {
        // Charges what arrived, not what was asked for, so a short read leaves the rest available:
        // with 8 left, a read returning 6 leaves 2.
        reader_._consumed(got);
    }
    return got;
}

void* KivpMessageIOFilter::_take_block(size_t length, size_t* capacity, size_t* offset) {
    if (!stage_ || kind_ == Kind::ENCRYPTION || kind_ == Kind::COMPRESSION) {
        _refuse(__LINE__);
    }
    // A zero length or a missing output pointer gives null before the bound is consulted; a wrong
    // direction has already thrown by then.
    if (length == 0 || capacity == nullptr || offset == nullptr) {
        return nullptr;
    }
    reader_._admit(length);
    void* block = stage_->_take_block(length, capacity, offset);
    // The bound is charged the full length only when a block was handed over. After null the bytes
    // are still to be read, and s_recv will charge them.
    if (block != nullptr && reader_.isOpen()) {
        reader_._consumed(length);
    }
    return block;
}

// Stores the limit for getReceiveLimit and passes it to the stage; the read methods here do not
// compare against it.
void KivpMessageIOFilter::setReceiveLimit(uint32_t limit) noexcept {
    receiveLimit_ = limit;
    if (stage_) {
        stage_->_set_receive_limit(limit);
    }
}

void KivpMessageIOFilter::_open_message_payload(uint32_t total, uint32_t headerBytes) noexcept {
    // The comparison guards the unsigned subtraction: a total of 8 with 12 header bytes would
    // otherwise wrap to 4294967292 and lift the bound. Zero opens a bound that admits no payload.
    reader_._open(total > headerBytes ? total - headerBytes : 0);
}

void KivpMessageIOFilter::s_send8(uint8_t value) { s_send(&value, 1, 0); }

void KivpMessageIOFilter::s_send16(uint16_t value) {
    // The high byte goes first whatever the host's byte order: 0x1234 is sent as 12 34. The
    // narrowing cast keeps the low eight bits.
    const uint8_t bytes[2] = {static_cast<uint8_t>(value >> 8), static_cast<uint8_t>(value)};
    s_send(bytes, sizeof(bytes), 0);
}

void KivpMessageIOFilter::s_send32(uint32_t value) {
    const uint8_t bytes[4] = {static_cast<uint8_t>(value >> 24), static_cast<uint8_t>(value >> 16),
                              static_cast<uint8_t>(value >> 8), static_cast<uint8_t>(value)};
    s_send(bytes, sizeof(bytes), 0);
}

void KivpMessageIOFilter::s_send64(uint64_t value) {
    uint8_t bytes[8];
    for (int i = 0; i < 8; ++i) {
        // The shift runs from 56 down to 0, so index 0 takes the most significant byte.
        bytes[i] = static_cast<uint8_t>(value >> (56 - 8 * i));
    }
    s_send(bytes, sizeof(bytes), 0);
}

void KivpMessageIOFilter::msg_header_start(KivpMessageHeader* header) {
    if (_forwards_notifications()) {
        stage_->msg_header_start(header);
    }
}

void KivpMessageIOFilter::msg_header_end(bool endOfStream) {
    if (_forwards_notifications()) {
        stage_->msg_header_end(endOfStream);
    }
}

void KivpMessageIOFilter::msg_header_end(const ::_kiv::_rt::KivException& e) {
    if (_forwards_notifications()) {
        stage_->msg_header_end(e);
    }
}

void KivpMessageIOFilter::msg_payload_start(KivpMessage* message) {
    if (_forwards_notifications()) {
        stage_->msg_payload_start(message);
    }
}

void KivpMessageIOFilter::msg_payload_end() {
    if (_forwards_notifications()) {
        stage_->msg_payload_end();
    }
}

void KivpMessageIOFilter::msg_payload_end(const ::_kiv::_rt::KivException& e) {
    if (_forwards_notifications()) {
        stage_->msg_payload_end(e);
    }
}

bool KivpMessageIOFilter::hasCipher() const noexcept {
    return stage_ && (kind_ == Kind::ENCRYPTION || kind_ == Kind::DECRYPTION);
}

// The name comes from the stage; with any kind other than encryption or decryption there is no
// cipher to name, and the call throws.
std::string KivpMessageIOFilter::getCipherAlgorithm() const {
    if (!hasCipher()) {
        throw ::luzo::_rt::LuzoIllegalStateException(CLAZZ, __LINE__);
    }
    return stage_->getCipherAlgorithm();
}

// Other stages are never asked, so the answer for them is false rather than an exception.
bool KivpMessageIOFilter::hasMac() const { return hasCipher() && stage_->hasMac(); }

std::string KivpMessageIOFilter::getMacAlgorithm() const {
    // This rules out stages without a cipher. A security stage whose MAC is switched off gets past
    // it and raises its own exception.
    if (!hasCipher()) {
        throw ::luzo::_rt::LuzoIllegalStateException(CLAZZ, __LINE__);
    }
    return stage_->getMacAlgorithm();
}

void KivpMessageIOFilter::setCallback(KivpMessageIOFilterCallback* callback) {
    // The pointer is kept, not owned: the callback must outlive its use here or be replaced. Null
    // removes it, and isApplicationFinished then answers false.
    callback_ = callback;
    _LUZOLogDebug(CLAZZ, 0, __LINE__, "set_callback done (%p).", static_cast<void*>(callback));
}

bool KivpMessageIOFilter::isApplicationFinished() {
    if (callback_ == nullptr) {
        return false;
    }
    _LUZOLogDebug(CLAZZ, 0, __LINE__, "is_app_finished callback %p ...", static_cast<void*>(callback_));
    return callback_->isApplicationFinished();
}

void KivpMessageIOFilter::setupFileIOExtension() {
    _LUZOLogTrace(CLAZZ, 0, __LINE__, "setup_fio_ext ...");
    if (alignUnit_ > 0) {
        _LUZOLogTrace(CLAZZ, 0, __LINE__, "setup_fio_ext skipped [already_setup].");
        return;
    }
    _LUZOLogDebug(CLAZZ, 0, __LINE__, "setup_fio_ext done (align_unit %ld).", static_cast<long>(alignUnit_));
}

size_t KivpMessageIOFilter::calculateAlignedSize(size_t size, uint32_t alignment) {
    _LUZOLogTrace(CLAZZ, 0, __LINE__, "calc_fio_aligned_size size=%zu spec_align=%lu ...", size,
                  static_cast<unsigned long>(alignment));
    // An explicit alignment wins over the filter's own unit; zero selects alignUnit_, and a unit
    // that is not positive is refused before it could become a divisor.
    const int64_t align = alignment != 0 ? static_cast<int64_t>(alignment) : alignUnit_;
    if (align <= 0) {
        _LUZOLogTrace(CLAZZ, 0, __LINE__, "calc_fio_aligned_size aborted [illegal_arg_exception].");
        throw ::luzo::_rt::LuzoIllegalStateException(CLAZZ, __LINE__);
    }
    const auto unit = static_cast<size_t>(align);
    if (lastAlignedSize_ != 0 && lastAlignedSize_ >= size && lastAlignedSize_ - size < unit) {
        _LUZOLogTrace(CLAZZ, 0, __LINE__, "calc_fio_aligned_size done (%zu, keep_cur).", lastAlignedSize_);
        return lastAlignedSize_;
    }
    // Adding unit - 1 before the division rounds up and leaves exact multiples alone: 5000 with
    // 4096 gives 9095 / 4096 = 2 units, 8192. A size near SIZE_MAX wraps in the addition and ends
    // below size, which the next check detects.
    const size_t rounded = (size + unit - 1) / unit * unit;
    if (rounded < size) {
        // Rounding up would wrap: there is no aligned size for this request.
        throw ::luzo::_rt::LuzoIllegalArgumentException(CLAZZ, __LINE__);
    }
    // Set after the overflow check, so a refused size leaves the remembered one unchanged.
    lastAlignedSize_ = rounded;
    _LUZOLogDebug(CLAZZ, 0, __LINE__, "calc_fio_aligned_size done (%zu, alignment=%ld).", lastAlignedSize_,
                  static_cast<long>(align));
    return lastAlignedSize_;
}

// A filter cannot be handed to another process, so both this and the import refuse any argument,
// null included.
void KivpMessageIOFilter::exportViaIPCIOFilter(::_kiv::ipc::KivInterProcessIOFilter*) {
    _LUZOLogUnexpected(CLAZZ, 0, __LINE__, "Internal error.");
    throw ::_kiv::ipc::KivInterProcessException(CLAZZ, __LINE__);
}

void KivpMessageIOFilter::importViaIPCIOFilter(::_kiv::ipc::KivInterProcessIOFilter*) {
    _LUZOLogUnexpected(CLAZZ, 0, __LINE__, "Internal error.");
    throw ::_kiv::ipc::KivInterProcessException(CLAZZ, __LINE__);
}

}  // namespace _kiv::proto::msg::filter
