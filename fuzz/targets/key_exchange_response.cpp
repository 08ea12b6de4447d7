// The client's reading of a key exchange in the serving side's response: the input is one
// response as received; its two key exchange bodies are decrypted with the client's key (the
// fixed RSA key) and checked against their digests, and the data encryption key is loaded.
// A refusal is the runtime's exception; a loaded exchange must leave a 256-byte session key.

#include <cstddef>
#include <cstdint>
#include <memory>

#include "foundation/rt/exceptions.h"
#include "fuzz/kiv_fuzz_key_exchange.h"
#include "fuzz/kiv_fuzz_messages.h"
#include "protocol/messages/kivp_response_message.h"

namespace sec = ::_kiv::proto::security;
namespace msg = ::_kiv::proto::msg;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    ::_kiv::proto::KivpSessionProperties properties;
    std::unique_ptr<sec::KivpProtectedKeyManager> manager(sec::KivpProtectedKeyManager::createInstance());
    kiv_fuzz::key_exchange::ClientKey client(manager.get(), &properties);
    std::unique_ptr<sec::KivpKeyExchangeHandler> exchange(
        sec::KivpKeyExchangeHandler::createInstance(&properties, manager.get(), nullptr, &client));
    try {
        std::unique_ptr<msg::KivpResponseMessage> response =
            kiv_fuzz::received<msg::KivpResponseMessage>(data, size, &msg::KivpMessageHeader::isResponse);
        if (!response) {
            return 0;
        }
        const bool offered = response->hasKeyExchangeResponse() && response->has2ndKeyExchangeResponse();
        exchange->loadResponse(nullptr, response.get());
        if (offered) {
            uint8_t key[sec::KivpProtectedDataEncryptionKeyManager::KEY_LENGTH] = {};
            if (!manager->isProtectedKeyLoaded() || manager->getDataEncryptionKeyBytes(key, sizeof key) != sizeof key) {
                __builtin_trap();  // an exchange read without error that left no whole key
            }
        }
    } catch (const luzo::_rt::LuzoException&) {
    }
    return 0;
}
