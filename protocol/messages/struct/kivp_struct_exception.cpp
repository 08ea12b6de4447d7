#include "protocol/messages/struct/kivp_struct_exception.h"

namespace _kiv::proto::msg::_struct {

KivpStructException::~KivpStructException() = default;

const char* KivpStructException::what() const noexcept { return _what("_kiv::proto::msg::_struct::KivpStructException"); }

KivpStructException* KivpStructException::createClone() const noexcept { return _cloneOf(*this); }

}  // namespace _kiv::proto::msg::_struct
