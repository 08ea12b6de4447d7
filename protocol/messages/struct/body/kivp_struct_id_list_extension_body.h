#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "protocol/messages/struct/body/kivp_struct_extension_body.h"
#include "protocol/messages/struct/kivp_wire_cursor.h"

namespace _kiv::proto::msg::_struct::body {

// What the block cipher and message digest offers share: a counted list of one-byte ids after
// a few fields of their own, read whole and padded. It raises in the name of the body class
// built on it, with that class's text for an index past the list.
class KivpStructIdListExtensionBody : public KivpStructExtensionBody {
public:
    ~KivpStructIdListExtensionBody() override;

    uint16_t _length() override { return _body_length(_mean_length()); }
    void _fix2send() override;
    void _validate4recv() override {}

protected:
    KivpStructIdListExtensionBody(const char* clazz, const char* indexOverText) noexcept
        : clazz_(clazz), indexOverText_(indexOverText) {}

    bool _has_id(uint8_t id) const noexcept;
    // Appends an id; only _add_counted_id counts it.
    void _add_id(uint8_t id);
    void _add_counted_id(uint8_t id);
    uint8_t _get_id(uint16_t index) const;

    // Writes the count and the ids, then the padding.
    void _s_send_ids(filter::KivpMessageIOFilter* filter);
    // Reads the head and the whole content in one read; refuses a content shorter than
    // `minimum`. Returns the bytes read, head included.
    size_t _s_recv_content(filter::KivpMessageIOFilter* filter, size_t minimum, std::unique_ptr<uint8_t[]>& content,
                           size_t& size);
    // Takes n ids from the content; refuses a count the content does not hold.
    const uint8_t* _take_ids(KivpWireCursor& cursor, uint16_t n, const char* shortListText) const;
    void _set_ids(const uint8_t* ids, uint16_t n);

    const char* clazz_;
    uint16_t numberOfIds_ = 0;

private:
    const char* indexOverText_;
    std::vector<uint8_t> ids_;
};

}  // namespace _kiv::proto::msg::_struct::body
