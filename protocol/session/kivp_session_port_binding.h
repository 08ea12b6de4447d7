#pragma once

// An encrypted session's GCM tags cover the serving side's port as each side sees it (the
// additional authenticated data of its filters), so a forward that changes the port between client
// and server fails the first encrypted message of every session. The wire keeps that form; what
// changes is that both sides say so instead of naming a failed set-up.

#include "protocol/messages/filter/kivp_message_io_filter.h"

namespace _kiv::proto {

// The line of either side when that is what happened.
inline constexpr const char* KIVP_PORT_FORWARD_FAILURE_ =
    "The serving side could not verify this session's messages: a port forward between client and server changes "
    "the port the session is bound to.";
inline constexpr const char* KIVP_PORT_FORWARD_FAILURE_CLIENT_ =
    "The client could not verify this session's messages: a port forward between client and server changes the port "
    "the session is bound to.";

// Whether the filter's messages are bound to the port: a cipher that authenticates the additional data.
bool kivpSessionBindsPort(const msg::filter::KivpMessageIOFilter* filter) noexcept;

// Prints the line on standard error and logs it at INFO.
void kivpTellPortForwardFailure(const char* clazz, int line, const char* text);

}  // namespace _kiv::proto
