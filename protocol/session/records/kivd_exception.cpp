#include "protocol/session/records/kivd_exception.h"

namespace _kiv::driver {

KivdException::~KivdException() = default;

const char* KivdException::what() const noexcept { return _what("_kiv::driver::KivdException"); }

KivdException* KivdException::createClone() const noexcept { return _cloneOf(*this); }

}  // namespace _kiv::driver
