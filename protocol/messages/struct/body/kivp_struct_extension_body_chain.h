#pragma once

#include <cstdint>
#include <initializer_list>

#include "protocol/messages/struct/body/kivp_struct_extension_body.h"

namespace _kiv::proto::msg::_struct::body {

// One place in a container's fixed chain order: the id the element travels under, and the
// element when it is present (null otherwise).
struct KivpStructChainLink {
    uint8_t id;
    KivpStructExtensionBodyChainElement* element;
};

class KivpStructExtensionBodyChain {
public:
    // Links the present elements in the order given: each names the id of the next present
    // one, the last names tail (0, or a bundle's own next id). Returns the id the
    // container's payload head carries first, tail when nothing is present.
    static uint8_t link(std::initializer_list<KivpStructChainLink> order, uint8_t tail = 0);
};

}  // namespace _kiv::proto::msg::_struct::body
