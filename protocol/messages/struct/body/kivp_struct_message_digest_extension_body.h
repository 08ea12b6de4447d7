#pragma once

#include <cstdint>
#include "protocol/messages/struct/body/kivp_struct_id_list_extension_body.h"

namespace _kiv::proto::msg::_struct::body {

// Body 14 of the hello: the message digests the client offers. Its static predicates are the
// table of message digest ids the whole system reads.
class KivpStructMessageDigestExtensionBody : public KivpStructIdListExtensionBody {
public:
    static constexpr const char* CLAZZ = "_kiv::proto::msg::_struct::body::KivpStructMessageDigestExtensionBody";
    static constexpr uint8_t ID_ = 14;
    static constexpr int NUMBER_OF_SUPPORTED_ = 20;
    static const uint8_t SUPPORTED_[NUMBER_OF_SUPPORTED_];

    KivpStructMessageDigestExtensionBody() noexcept;
    ~KivpStructMessageDigestExtensionBody() override;

    static bool isUndefined(uint8_t id) noexcept { return id == 0; }
    static bool isDefined(uint8_t id) noexcept { return id != 0; }
    // 1 is "none".
    static bool isHashAlgorithm(uint8_t id) noexcept { return id > 1; }
    static bool isSafeCryptographic(uint8_t id) noexcept { return (4 <= id && id <= 11) || (13 <= id && id <= 15); }
    static bool supportedAlgorithm(uint8_t id) noexcept { return 2 <= id && id <= 21; }
    // Digest bits of ids 1 to 21; KivpStructException for any other id.
    static uint16_t lengthInBits(uint8_t id);

    void addAlgorithm(uint8_t id) { _add_counted_id(id); }
    void _add_algorithm(uint8_t id) { _add_id(id); }
    uint16_t getNumberOfAlgorithms() const noexcept { return numberOfIds_; }
    uint8_t getAlgorithm(uint16_t index) const { return _get_id(index); }

    void s_send(filter::KivpMessageIOFilter* filter) override;
    size_t s_recv(filter::KivpMessageIOFilter* filter) override;
    uint16_t _mean_length() override { return static_cast<uint16_t>(6 + numberOfIds_); }
};

}  // namespace _kiv::proto::msg::_struct::body
