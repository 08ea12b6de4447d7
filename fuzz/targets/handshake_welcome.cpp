// The client's reading of a server's welcome: encodings, challenge options, and the server's key
// or certificate with its chain and signature, checked against the trusted root for host
// "localhost" before a key exchange is made for it; then the client's hello. A refusal is the
// runtime's exception. Round trip: when the client made a key exchange for the server, the key
// can only be the fixed identity's, so a serving side holding it must load the exchange from the
// client's hello and read back the protected user name "alice".

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "foundation/rt/exceptions.h"
#include "fuzz/kiv_fuzz_handshake.h"

using namespace kiv_fuzz::handshake;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Files::get();
    std::unique_ptr<msg::KivpWelcomeMessage> welcome;
    try {
        welcome = received<msg::KivpWelcomeMessage>(data, size, &msg::KivpMessageHeader::isWelcome);
    } catch (const luzo::_rt::LuzoException&) {
        return 0;
    }
    if (!welcome) {
        return 0;
    }
    Client client;
    std::unique_ptr<msg::KivpHelloMessage> hello;
    try {
        client.side->notifyWelcome(welcome.get());
        hello = client.hello();
    } catch (const luzo::_rt::LuzoException&) {
        return 0;
    }
    if (!hello || !hello->hasChallengeResponseModifierProtected()) {
        return 0;
    }
    const kiv_fuzz::Bytes wire = wireOf(*hello);
    Server server;
    server.welcome();
    std::unique_ptr<msg::KivpHelloMessage> again = received<msg::KivpHelloMessage>(
        wire.data(), wire.size(), &msg::KivpMessageHeader::isHello);
    if (!again) __builtin_trap();
    try {
        server.side->notifyHello(again.get());
    } catch (const luzo::_rt::LuzoException&) {
        __builtin_trap();  // a key exchange made for the fixed identity that it cannot read
    }
    const proto::KivpString* name = server.side->getProperties()->getUsernameBytes();
    if (!server.side->isProtectedKeyLoaded() || name == nullptr ||
        std::string(reinterpret_cast<const char*>(name->getBytesPtr()), name->getLength()) != USER) {
        __builtin_trap();
    }
    return 0;
}
