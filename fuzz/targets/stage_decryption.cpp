// The decryption stage with the fixed key: the first byte picks the cipher (bit 0: CBC with HMAC,
// or GCM) and what the rest is (bit 1): a secure message as it arrives, or the clear message that
// the target seals with the fixed key (kiv_fuzz::Sealer), so that mutations reach the reading
// behind the MAC; the message inside it is read from the stage.

#include <cstddef>
#include <cstdint>
#include <memory>

#include "foundation/rt/exceptions.h"
#include "fuzz/kiv_fuzz_messages.h"
#include "protocol/messages/filter/kivp_message_decryption_filter.h"
#include "protocol/messages/kivp_secure_message.h"
#include "testing/kivp_memory_filter.h"

using namespace _kiv::proto::msg;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    kiv_testing::KivpMemoryFilter memory;
    const uint8_t cipher = kiv_fuzz::feedSelected(memory, data, size);
    if (cipher == 0) {
        return 0;
    }
    try {
        std::unique_ptr<KivpMessageHeader> header(KivpMessageHeader::createInstance(false));
        bool endOfStream = false;
        header->s_recv(memory.filter.get(), &endOfStream);
        if (endOfStream || !header->isSecure()) {
            return 0;
        }
        std::unique_ptr<KivpSecureMessage> secure(KivpSecureMessage::createInstance(header.release(), nullptr));
        secure->s_recv(memory.filter.get());
        std::unique_ptr<filter::KivpMessageIOFilter> stage = kiv_fuzz::createFixedDecryptor(cipher);
        stage->getDecryptionFilter()->setEncrypted(secure.get());
        std::unique_ptr<KivpMessageHeader> inner(KivpMessageHeader::createInstance(false));
        inner->s_recv(stage.get(), &endOfStream);
        if (!endOfStream) {
            kiv_fuzz::Receiver receiver(stage.get(), false);
            receiver.receiveMessage(stage.get(), inner.release(), 1);
        }
    } catch (const luzo::_rt::LuzoException&) {
    }
    return 0;
}
