#include "protocol/messages/kivp_exception.h"

namespace _kiv::proto {

KivpException::~KivpException() = default;

const char* KivpException::what() const noexcept { return _what("_kiv::proto::KivpException"); }

KivpException* KivpException::createClone() const noexcept { return _cloneOf(*this); }

}  // namespace _kiv::proto
