/*
 * Supplies the engine exception's printed type name and a clone that keeps its class.
 */
#include "runtime/kiv_exception.h"

namespace _kiv::_rt {

KivException::~KivException() = default;

const char* KivException::what() const noexcept { return _what("_kiv::KivException"); }

KivException* KivException::createClone() const noexcept { return _cloneOf(*this); }

}  // namespace _kiv::_rt
