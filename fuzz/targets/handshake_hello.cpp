// The serving side's reading of a client's hello before any login: after its own welcome, the
// input is the hello as received (protocol versions, the key exchange response decrypted with the
// fixed server key, the protected user name, the cipher, digest and compressor offers), then the
// serving side makes its first response. A refusal is the runtime's exception; a user name read
// where names travel protected is one the key exchange made readable, so it needs a loaded key
// (a peer whose version has no protection sends its name plain, flag or not).

#include <cstddef>
#include <cstdint>
#include <memory>

#include "foundation/rt/exceptions.h"
#include "fuzz/kiv_fuzz_handshake.h"

using namespace kiv_fuzz::handshake;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Files::get();
    Server server;
    try {
        server.welcome();
    } catch (const luzo::_rt::LuzoException&) {
        __builtin_trap();  // the serving side's own welcome
    }
    std::unique_ptr<msg::KivpHelloMessage> hello;
    try {
        hello = received<msg::KivpHelloMessage>(data, size, &msg::KivpMessageHeader::isHello);
    } catch (const luzo::_rt::LuzoException&) {
        return 0;
    }
    if (!hello) {
        return 0;
    }
    try {
        server.side->notifyHello(hello.get());
    } catch (const luzo::_rt::LuzoException&) {
        return 0;
    }
    if (server.side->readsProtectedName() && server.side->getProperties()->getUsernameBytes() != nullptr &&
        !server.side->isProtectedKeyLoaded()) {
        __builtin_trap();
    }
    msg::KivpResponseMessage* response = nullptr;
    try {
        server.side->nextMessage({.response = &response}, nullptr);
    } catch (const luzo::_rt::LuzoException&) {
    }
    delete response;
    return 0;
}
