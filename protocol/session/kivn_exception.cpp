#include "protocol/session/kivn_exception.h"

namespace _kiv::node {

KivnException::~KivnException() = default;

// The single colon is the type name the logs and callers have always matched on.
const char* KivnException::what() const noexcept { return _what("_kiv::node:KivnException"); }

KivnException* KivnException::createClone() const noexcept { return _cloneOf(*this); }

}  // namespace _kiv::node
