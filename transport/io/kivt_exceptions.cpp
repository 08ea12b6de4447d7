#include "transport/io/kivt_exceptions.h"

namespace _kiv::transport::io {

KivtIOException::~KivtIOException() = default;

const char* KivtIOException::what() const noexcept { return _what("_kiv::transport::KivtIOException"); }

KivtIOException* KivtIOException::createClone() const noexcept { return _cloneOf(*this); }

KivtTimeoutException::~KivtTimeoutException() = default;

const char* KivtTimeoutException::what() const noexcept { return _what("_kiv::transport::KivtTimeoutException"); }

KivtTimeoutException* KivtTimeoutException::createClone() const noexcept { return _cloneOf(*this); }

}  // namespace _kiv::transport::io
