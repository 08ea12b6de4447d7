#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "runtime/kiv_exception.h"

namespace _kiv::proto::msg {
class KivpMessage;
class KivpMessageHeader;
}  // namespace _kiv::proto::msg

namespace _kiv::proto::msg::filter {

// The work behind one message I/O filter: a transport connection, or one encryption,
// decryption, compression or decompression stage. The filter owns its stage, checks the
// direction of every call against the stage's kind and passes the notifications only to
// message stages.
class KivpMessageIOStage {
public:
    enum class Kind { TRANSPORT, ENCRYPTION, DECRYPTION, COMPRESSION, DECOMPRESSION };

    virtual ~KivpMessageIOStage();

    virtual Kind getStageKind() const = 0;

    // Writing stages (transport, encryption, compression).
    virtual void s_send(const void* data, size_t length, int flags);
    // Reading stages (transport, decryption, decompression). A transport reads exactly
    // length bytes, returns 0 when the stream ends before the first one, and fewer only
    // when the stream ends inside the read.
    virtual size_t s_recv(void* buffer, size_t length, int flags, bool messageStart);

    virtual void msg_header_start(KivpMessageHeader* header);
    virtual void msg_header_end(bool endOfStream);
    virtual void msg_header_end(const ::_kiv::_rt::KivException& e);
    virtual void msg_payload_start(KivpMessage* message);
    virtual void msg_payload_end();
    virtual void msg_payload_end(const ::_kiv::_rt::KivException& e);

    // The bytes the stage can still serve, when it knows them (the message stages, which hold
    // a whole message), else UINT64_MAX; an inner message may not declare more.
    virtual uint64_t _get_deliverable() const noexcept;
    // The filter's receive limit, for a stage that makes memory for what it serves.
    virtual void _set_receive_limit(uint32_t limit) noexcept;
    // Hands the reader the message buffer pool block that holds the stage's next length bytes,
    // when they are all the stage has left, so that they are adopted rather than copied: the
    // block (for KivpMessageBufferPool::release with the capacity given) and the bytes' offset
    // in it; the bytes count as read. Null when the stage cannot, which leaves it as it was.
    virtual void* _take_block(size_t length, size_t* capacity, size_t* offset) noexcept;

    // Security stages answer these; the others are never asked.
    virtual bool hasMac() const;
    virtual std::string getCipherAlgorithm() const;
    virtual std::string getMacAlgorithm() const;
};

}  // namespace _kiv::proto::msg::filter
