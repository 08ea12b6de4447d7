// The serving side's reading of a client's login before it is authenticated: the first byte picks
// the token types the back end offers (kiv_fuzz::handshake::offeredTokenTypes), the rest is the
// client's stream after the fixed identity's welcome, as received: its hello (whose key exchange
// the fixed key decrypts, so that the session key is the seed's), then its requests, each after
// the serving side's response (the challenge's answer read by the back end, the login's result
// taken over, the abort a client may send instead). A refusal is the runtime's exception; a
// login may only complete with alice's password.

#include <cstddef>
#include <cstdint>
#include <string>

#include "foundation/rt/exceptions.h"
#include "fuzz/kiv_fuzz_handshake.h"

using namespace kiv_fuzz::handshake;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) {
        return 0;
    }
    Files::get();
    Server server(offeredTokenTypes(data[0]));
    server.operate();
    try {
        server.welcome();
    } catch (const luzo::_rt::LuzoException&) {
        __builtin_trap();  // the serving side's own welcome
    }
    try {
        serveClientStream(server, data + 1, size - 1);
    } catch (const luzo::_rt::LuzoException&) {
        return 0;
    }
    if (server.side->isAuthenticationCompleted() && server.backEnd.getUsername() != USER) {
        __builtin_trap();
    }
    return 0;
}
