/*
 * Sorts cipher ids into families by numeric range and moves the offered id list, with its two flag
 * bytes, to and from the wire. Most encrypting ids lie in rows of three whose first ids are
 * multiples of four apart, so both the family checks and the key length rest on that numbering.
 * The performed count in the base guards both transfers: once it is non-zero, s_send does nothing
 * and s_recv returns 0.
 */
#include "protocol/messages/struct/body/kivp_struct_block_cipher_extension_body.h"

#include <algorithm>
#include <memory>

#include "protocol/messages/filter/kivp_message_io_filter.h"
#include "protocol/messages/struct/kivp_wire_cursor.h"

namespace _kiv::proto::msg::_struct::body {

// The list must fill the array exactly. With fewer values than its size, the remaining elements
// would be zero and supportedTransformation(0) would turn true.
const uint8_t KivpStructBlockCipherExtensionBody::SUPPORTED_[NUMBER_OF_SUPPORTED_] = {
    1, 2, 4, 8, 21, 22, 23, 25, 26, 27, 29, 30, 31, 37, 38, 39, 41, 42, 43, 45, 46, 47, 49, 50, 51};

namespace {

bool _in(uint8_t id, uint8_t first, uint8_t last) noexcept { return first <= id && id <= last; }

}  // namespace

bool KivpStructBlockCipherExtensionBody::isAES_CBC_PKCS5(uint8_t id) noexcept {
    return id == 2 || id == 4 || id == 8 || _in(id, 21, 23) || _in(id, 25, 27) || _in(id, 29, 31);
}

bool KivpStructBlockCipherExtensionBody::isAES_CTR_NOPAD(uint8_t id) noexcept {
    return _in(id, 37, 39) || _in(id, 41, 43) || _in(id, 45, 47);
}

bool KivpStructBlockCipherExtensionBody::isAES_GCM_NOPAD(uint8_t id) noexcept { return _in(id, 49, 51); }

bool KivpStructBlockCipherExtensionBody::isAES_VMAC(uint8_t id) noexcept {
    return _in(id, 25, 27) || _in(id, 41, 43);
}

bool KivpStructBlockCipherExtensionBody::isAES_VMAC64(uint8_t id) noexcept {
    return _in(id, 29, 31) || _in(id, 45, 47);
}

bool KivpStructBlockCipherExtensionBody::isCryptographicTransformation(uint8_t id) noexcept {
    return isAES_CBC_PKCS5(id) || isAES_CTR_NOPAD(id) || isAES_GCM_NOPAD(id);
}

// Each encrypting id falls in exactly one of this set, isAES_VMAC, isAES_VMAC64 and
// isAES_GCM_NOPAD, so a new row has to be entered in one of them as well as in its mode check.
bool KivpStructBlockCipherExtensionBody::isCryptographicTransformationRequiringCryptographicDigest(
    uint8_t id) noexcept {
    return id == 2 || id == 4 || id == 8 || _in(id, 21, 23) || _in(id, 37, 39);
}

bool KivpStructBlockCipherExtensionBody::supportedTransformation(uint8_t id) noexcept {
    return std::find(std::begin(SUPPORTED_), std::end(SUPPORTED_), id) != std::end(SUPPORTED_);
}

uint16_t KivpStructBlockCipherExtensionBody::getAES_KeyLength(uint8_t id) noexcept {
    if (!isCryptographicTransformation(id)) {
        return 0;
    }
    // The three old CBC ids, then every row of three: 128, 192, 256 bits.
    switch (id) {
        case 2: return 128;
        case 4: return 192;
        case 8: return 256;
        default: break;
    }
    static constexpr uint16_t BITS[3] = {128, 192, 256};
    // Id 42 gives (42 - 21) % 4 = 1, hence 192 bits. The check at the top keeps out ids between
    // the rows, such as 24, which would give index 3, past the table.
    return BITS[(id - 21) % 4];
}

KivpStructBlockCipherExtensionBody::KivpStructBlockCipherExtensionBody() noexcept
    : KivpStructIdListExtensionBody(
          CLAZZ, "The given index for finding a transformation for cipher is over the number of them saved.") {}

KivpStructBlockCipherExtensionBody::~KivpStructBlockCipherExtensionBody() = default;

// Three ids give a length of 11: one byte for each id on top of the fixed 8.
uint16_t KivpStructBlockCipherExtensionBody::_mean_length() { return static_cast<uint16_t>(8 + numberOfIds_); }

void KivpStructBlockCipherExtensionBody::s_send(filter::KivpMessageIOFilter* filter) {
    if (_get_netio_performed() != 0) {
        return;
    }
    _s_send(filter);
    filter->s_send8(cipherFlags_);
    filter->s_send8(flagsExtension_);
    _update_netio_performed(2);
    _s_send_ids(filter);
}

size_t KivpStructBlockCipherExtensionBody::s_recv(filter::KivpMessageIOFilter* filter) {
    if (_get_netio_performed() != 0) {
        return 0;
    }
    std::unique_ptr<uint8_t[]> content;
    size_t size = 0;
    const size_t total = _s_recv_content(filter, 4, content, size);
    KivpWireCursor cursor(content.get(), size);
    const uint8_t cipherFlags = cursor.get8();
    const uint8_t flagsExtension = cursor.get8();
    const uint16_t n = cursor.get16();
    // The ids are taken from the cursor over content, so content has to live until _set_ids
    // returns. The flags wait in locals, so an exception up to this point leaves the members as
    // they were.
    const uint8_t* ids = _take_ids(cursor, n, "Insufficient buffer length to read cipher blocks.");
    cipherFlags_ = cipherFlags;
    flagsExtension_ = flagsExtension;
    _set_ids(ids, n);
    return total;
}

}  // namespace _kiv::proto::msg::_struct::body
