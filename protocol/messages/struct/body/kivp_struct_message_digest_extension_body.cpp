#include "protocol/messages/struct/body/kivp_struct_message_digest_extension_body.h"

#include <memory>

#include "foundation/log/luzo_log.h"
#include "protocol/messages/filter/kivp_message_io_filter.h"
#include "protocol/messages/struct/kivp_struct_exception.h"
#include "protocol/messages/struct/kivp_wire_cursor.h"

namespace _kiv::proto::msg::_struct::body {

const uint8_t KivpStructMessageDigestExtensionBody::SUPPORTED_[NUMBER_OF_SUPPORTED_] = {
    2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21};

uint16_t KivpStructMessageDigestExtensionBody::lengthInBits(uint8_t id) {
    // MD2, MD4, MD5, SHA-1, SHA-224, SHA-256, SHA-384, SHA-512, Tiger, Whirlpool, RIPEMD-128,
    // -160, -256, -320, MurmurHash3 32 and 128, XXH3 64 and 128, XXH64, XXH32.
    static constexpr uint16_t BITS[22] = {0,   0,   128, 128, 128, 160, 224, 256, 384, 512, 192,
                                          512, 128, 160, 256, 320, 32,  128, 64,  128, 64,  32};
    if (id == 0 || id > 21) {
        throw KivpStructException(CLAZZ, __LINE__);
    }
    return BITS[id];
}

KivpStructMessageDigestExtensionBody::KivpStructMessageDigestExtensionBody() noexcept
    : KivpStructIdListExtensionBody(
          CLAZZ, "The given index for finding an algorithm of digest is over the number of them saved.") {}

KivpStructMessageDigestExtensionBody::~KivpStructMessageDigestExtensionBody() = default;

void KivpStructMessageDigestExtensionBody::s_send(filter::KivpMessageIOFilter* filter) {
    if (_get_netio_performed() != 0) {
        return;
    }
    _s_send(filter);
    _s_send_ids(filter);
}

size_t KivpStructMessageDigestExtensionBody::s_recv(filter::KivpMessageIOFilter* filter) {
    if (_get_netio_performed() != 0) {
        return 0;
    }
    std::unique_ptr<uint8_t[]> content;
    size_t size = 0;
    const size_t total = _s_recv_content(filter, 2, content, size);
    KivpWireCursor cursor(content.get(), size);
    const uint16_t n = cursor.get16();
    const uint8_t* ids = _take_ids(cursor, n, "Insufficient buffer length to read algorithms.");
    _set_ids(ids, n);
    _LUZOVLogDebug(CLAZZ, 0, __LINE__, "[%04x]...", n);
    return total;
}

}  // namespace _kiv::proto::msg::_struct::body
