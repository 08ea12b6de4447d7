/*
 * Implements an exception that adds a process id to KivpException. The four constructors cover the
 * combinations of optional message and optional cause, pass everything else to the matching base
 * constructor and keep only the id here. what and createClone hand over to base helpers with this
 * type's own name and object.
 */
#include "protocol/session/kivp_session_secondary_channel_cluster.h"

namespace _kiv::proto {

namespace lr = ::luzo::_rt;

// The id comes before the reason in every overload. Both are integers, so swapped arguments can
// still compile, and an id such as 70000 would be cut to the 16-bit reason 4464.
KivpSecondaryChannelBoundException::KivpSecondaryChannelBoundException(const std::string& component, int32_t line,
                                                                       int32_t pid, uint16_t reason)
    : KivpException(component, line, reason), pid_(pid) {}
KivpSecondaryChannelBoundException::KivpSecondaryChannelBoundException(const std::string& component, int32_t line,
                                                                       const lr::LuzoException* cause, int32_t pid,
                                                                       uint16_t reason)
    : KivpException(component, line, cause, reason), pid_(pid) {}
KivpSecondaryChannelBoundException::KivpSecondaryChannelBoundException(const std::string& component, int32_t line,
                                                                       const std::string& message, int32_t pid,
                                                                       uint16_t reason)
    : KivpException(component, line, message, reason), pid_(pid) {}
KivpSecondaryChannelBoundException::KivpSecondaryChannelBoundException(const std::string& component, int32_t line,
                                                                       const std::string& message,
                                                                       const lr::LuzoException* cause, int32_t pid,
                                                                       uint16_t reason)
    : KivpException(component, line, message, cause, reason), pid_(pid) {}
KivpSecondaryChannelBoundException::~KivpSecondaryChannelBoundException() = default;

const char* KivpSecondaryChannelBoundException::what() const noexcept {
    return _what("_kiv::proto::KivpSecondaryChannelBoundException");
}

// Passes the object as its own type, so that a clone made through it is of this class and not just
// a KivpException without the id.
KivpSecondaryChannelBoundException* KivpSecondaryChannelBoundException::createClone() const noexcept {
    return _cloneOf(*this);
}

}  // namespace _kiv::proto
