/*
 * Converts pointers between the concrete message classes and their root, KivpMessage, for code
 * that moves messages as objects. The asMessage overloads go up to the root and the asKind
 * overloads come back down to the class the caller asks for. Nothing is allocated, copied or
 * released: a result points into the same message as the argument, so ownership stays where it
 * was. The conversions need complete class definitions, which is why the message headers are
 * included here.
 */
#include "transport/kivt_message_kind.h"

#include "protocol/messages/kivp_compressed_message.h"
#include "protocol/messages/kivp_data_chunk_messages.h"
#include "protocol/messages/kivp_file_request_message.h"
#include "protocol/messages/kivp_file_response_messages.h"
#include "protocol/messages/kivp_file_sync_messages.h"
#include "protocol/messages/kivp_hello_message.h"
#include "protocol/messages/kivp_message.h"
#include "protocol/messages/kivp_nop_message.h"
#include "protocol/messages/kivp_request_message.h"
#include "protocol/messages/kivp_response_message.h"
#include "protocol/messages/kivp_secure_message.h"
#include "protocol/messages/kivp_signal_message.h"
#include "protocol/messages/kivp_text_block_messages.h"
#include "protocol/messages/kivp_welcome_message.h"

namespace _kiv::transport::_kind {

using namespace ::_kiv::proto::msg;

// Upcasts are implicit and cannot fail, and a null pointer stays null. If a class stopped deriving
// from KivpMessage, its line here would no longer compile.
KivpMessage* asMessage(KivpWelcomeMessage* m) noexcept { return m; }
KivpMessage* asMessage(KivpHelloMessage* m) noexcept { return m; }
KivpMessage* asMessage(KivpRequestMessage* m) noexcept { return m; }
KivpMessage* asMessage(KivpResponseMessage* m) noexcept { return m; }
KivpMessage* asMessage(KivpFileRequestMessage* m) noexcept { return m; }
KivpMessage* asMessage(KivpFileResponseMessage* m) noexcept { return m; }
KivpMessage* asMessage(KivpFileSyncRequestMessage* m) noexcept { return m; }
KivpMessage* asMessage(KivpFileSyncResponseMessage* m) noexcept { return m; }
KivpMessage* asMessage(KivpDataChunkMessage* m) noexcept { return m; }
KivpMessage* asMessage(KivpTextBlockMessage* m) noexcept { return m; }
KivpMessage* asMessage(KivpSignalMessage* m) noexcept { return m; }
KivpMessage* asMessage(KivpNopMessage* m) noexcept { return m; }
KivpMessage* asMessage(KivpCompressedMessage* m) noexcept { return m; }
KivpMessage* asMessage(KivpSecureMessage* m) noexcept { return m; }

// The static_cast makes no run-time check, so a message of another class would yield a pointer
// whose use is undefined. A null m stores null, but out itself is dereferenced and must be valid.
void asKind(KivpMessage* m, KivpWelcomeMessage** out) noexcept { *out = static_cast<KivpWelcomeMessage*>(m); }
void asKind(KivpMessage* m, KivpHelloMessage** out) noexcept { *out = static_cast<KivpHelloMessage*>(m); }
void asKind(KivpMessage* m, KivpRequestMessage** out) noexcept { *out = static_cast<KivpRequestMessage*>(m); }
void asKind(KivpMessage* m, KivpResponseMessage** out) noexcept { *out = static_cast<KivpResponseMessage*>(m); }
void asKind(KivpMessage* m, KivpFileRequestMessage** out) noexcept { *out = static_cast<KivpFileRequestMessage*>(m); }
void asKind(KivpMessage* m, KivpFileResponseMessage** out) noexcept {
    *out = static_cast<KivpFileResponseMessage*>(m);
}
void asKind(KivpMessage* m, KivpFileSyncRequestMessage** out) noexcept {
    *out = static_cast<KivpFileSyncRequestMessage*>(m);
}
void asKind(KivpMessage* m, KivpFileSyncResponseMessage** out) noexcept {
    *out = static_cast<KivpFileSyncResponseMessage*>(m);
}
void asKind(KivpMessage* m, KivpDataChunkMessage** out) noexcept { *out = static_cast<KivpDataChunkMessage*>(m); }
void asKind(KivpMessage* m, KivpTextBlockMessage** out) noexcept { *out = static_cast<KivpTextBlockMessage*>(m); }
void asKind(KivpMessage* m, KivpSignalMessage** out) noexcept { *out = static_cast<KivpSignalMessage*>(m); }
// The downcasts end here: KivpCompressedMessage and KivpSecureMessage have an upcast above but no
// counterpart in this direction.
void asKind(KivpMessage* m, KivpNopMessage** out) noexcept { *out = static_cast<KivpNopMessage*>(m); }

}  // namespace _kiv::transport::_kind
