#pragma once

namespace _kiv::proto::interaction::handler {
class KivpWebSocketProxyAuthenticationEventHandler;
}  // namespace _kiv::proto::interaction::handler

// Asked by the WebSocket layer, on its service thread, for a proxy's credentials: fills the two
// 256-byte buffers and answers 0, or answers -1 (no handler, no answer, a text over 255 bytes, a
// failure) with the buffers untouched. Never lets an exception out.
extern "C" int _kiv_node_websock_set_id_pw_callback(
    char* usernameBuffer, char* passphraseBuffer, const char* proxyName, const char* realm,
    ::_kiv::proto::interaction::handler::KivpWebSocketProxyAuthenticationEventHandler* handler);
