#include "protocol/messages/kivp_message_exception.h"

namespace _kiv::proto::msg {

KivpMessageException::~KivpMessageException() = default;

const char* KivpMessageException::what() const noexcept { return _what("_kiv::proto::msg::KivpMessageException"); }

KivpMessageException* KivpMessageException::createClone() const noexcept { return _cloneOf(*this); }

}  // namespace _kiv::proto::msg
