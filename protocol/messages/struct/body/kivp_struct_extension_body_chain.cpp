#include "protocol/messages/struct/body/kivp_struct_extension_body_chain.h"

namespace _kiv::proto::msg::_struct::body {

uint8_t KivpStructExtensionBodyChain::link(std::initializer_list<KivpStructChainLink> order, uint8_t tail) {
    uint8_t first = tail;
    KivpStructExtensionBodyChainElement* previous = nullptr;
    for (const KivpStructChainLink& place : order) {
        if (place.element == nullptr) {
            continue;
        }
        if (previous == nullptr) {
            first = place.id;
        } else {
            previous->setNextMessageBody(place.id);
        }
        previous = place.element;
    }
    if (previous != nullptr) {
        previous->setNextMessageBody(tail);
    }
    return first;
}

}  // namespace _kiv::proto::msg::_struct::body
