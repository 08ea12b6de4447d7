#include "protocol/messages/kivp_welcome_message.h"

#include <new>

#include "foundation/log/luzo_log.h"
#include "foundation/rt/exceptions.h"
#include "protocol/messages/filter/kivp_message_io_filter.h"
#include "protocol/messages/kivp_message_exception.h"
#include "protocol/messages/struct/body/kivp_struct_challenge_extension_body.h"
#include "protocol/messages/struct/body/kivp_struct_extension_body_chain.h"
#include "protocol/messages/struct/body/kivp_struct_key_exchange_extension_body.h"
#include "protocol/messages/struct/body/kivp_struct_x509_credential_extension_bundle.h"
#include "protocol/messages/struct/kivp_struct_exception.h"
#include "protocol/messages/struct/kivp_wire_cursor.h"
#include "transport/io/kivt_exceptions.h"

namespace _kiv::proto::msg {

using _struct::KivpStructException;
using _struct::body::KivpStructEncoding;

namespace {
// Challenge, credentials and key exchange: no walk of a welcome's chain goes further.
constexpr int MAX_BODIES_SENT = 3;

template <class T>
std::unique_ptr<T> _make(int32_t line) {
    std::unique_ptr<T> made(new (std::nothrow) T());
    if (!made) {
        throw ::luzo::_rt::LuzoStdException(KivpWelcomeMessage::CLAZZ, line, std::bad_alloc());
    }
    return made;
}
}  // namespace

KivpWelcomeMessage::KivpWelcomeMessage(KivpMessageHeader* header) : KivpMessage(header) {
    header_->setCommandType(CMD_);
}

KivpWelcomeMessage::~KivpWelcomeMessage() {
    challenge_.reset();
    credentials_.reset();
    keyExchange_.reset();
    firstBodyId_ = 0;
    lengthCache_ = 0;
}

KivpWelcomeMessage* KivpWelcomeMessage::createInstance(bool sessionLayer) {
    std::unique_ptr<KivpMessageHeader> header(KivpMessageHeader::createInstance(sessionLayer));
    auto* message = new (std::nothrow) KivpWelcomeMessage(header.get());
    if (message == nullptr) {
        throw ::luzo::_rt::LuzoStdException(CLAZZ, __LINE__, std::bad_alloc());
    }
    header.release();
    return message;
}

KivpWelcomeMessage* KivpWelcomeMessage::createInstance(KivpMessageHeader* header) {
    if (header == nullptr) {
        throw ::luzo::_rt::LuzoNullPointerException(CLAZZ, __LINE__);
    }
    auto* message = new (std::nothrow) KivpWelcomeMessage(header);
    if (message == nullptr) {
        throw ::luzo::_rt::LuzoStdException(CLAZZ, __LINE__, std::bad_alloc());
    }
    return message;
}

void KivpWelcomeMessage::addEncoding(uint16_t codePage) {
    if (!KivpStructEncoding::supportedEncoding(codePage)) {
        _LUZOLogInfo(CLAZZ, 0, __LINE__, "The given code page is not supported (%u).", static_cast<unsigned>(codePage));
        throw KivpMessageException(CLAZZ, __LINE__, "The given code page is not supported.");
    }
    encodings_.addEncoding(codePage);
}

uint16_t KivpWelcomeMessage::getEncoding(uint16_t index) const {
    try {
        return encodings_.getEncoding(index);
    } catch (const KivpStructException& e) {
        throw KivpMessageException(CLAZZ, __LINE__, &e);
    }
}

void KivpWelcomeMessage::setChallenge(bool preChallenge, bool authRequired, bool lhaAvailable,
                                      uint16_t challengeLength, const void* challenge, uint16_t realmLength,
                                      const void* realm) {
    std::unique_ptr<Challenge> body = _make<Challenge>(__LINE__);
    body->setFlags(preChallenge ? Challenge::FLAGS_PRE_CHG_ : Challenge::FLAGS_CHG_);
    if (authRequired) {
        body->setOptions(Challenge::OPT_AUTH_REQUIRED_);
    }
    if (lhaAvailable) {
        body->setOptions(Challenge::OPT_LHA_AVAILABLE_);
    }
    if (challengeLength != 0 && challenge != nullptr) {
        body->setChallenge(challengeLength, challenge);
    }
    if (realmLength != 0 && realm != nullptr) {
        body->setRealm(realmLength, realm);
    }
    challenge_ = std::move(body);
}

void KivpWelcomeMessage::queryChallengeOptions(bool* preChallenge, bool* authRequired, bool* lhaAvailable) const {
    if (!challenge_) {
        return;
    }
    if (preChallenge == nullptr || authRequired == nullptr || lhaAvailable == nullptr) {
        throw ::luzo::_rt::LuzoNullPointerException(CLAZZ, __LINE__);
    }
    *preChallenge = challenge_->hasFlags(Challenge::FLAGS_PRE_CHG_);
    *authRequired = challenge_->hasOptions(Challenge::OPT_AUTH_REQUIRED_);
    *lhaAvailable = challenge_->hasOptions(Challenge::OPT_LHA_AVAILABLE_);
}

uint16_t KivpWelcomeMessage::getChallengeLength() const noexcept {
    return challenge_ ? challenge_->getChallengeLength() : 0;
}

const uint8_t* KivpWelcomeMessage::getChallengePtr() const noexcept {
    return challenge_ ? challenge_->getChallengePtr() : nullptr;
}

uint16_t KivpWelcomeMessage::getChallengeRealmLength() const noexcept {
    return challenge_ ? challenge_->getRealmLength() : 0;
}

const uint8_t* KivpWelcomeMessage::getChallengeRealmPtr() const noexcept {
    return challenge_ ? challenge_->getRealmPtr() : nullptr;
}

KivpWelcomeMessage::Credentials* KivpWelcomeMessage::_credentials() {
    if (!credentials_) {
        credentials_ = _make<Credentials>(__LINE__);
    }
    return credentials_.get();
}

size_t KivpWelcomeMessage::getNumberOfX509Credentials() const noexcept {
    return credentials_ ? credentials_->size() : 0;
}

void KivpWelcomeMessage::fixX509Credential() {
    if (credentials_) {
        credentials_->fix();
    }
}

void KivpWelcomeMessage::resetX509CredentialIterator() noexcept {
    if (credentials_) {
        credentials_->resetIterator();
    }
}

bool KivpWelcomeMessage::hasNextX509Credential() const noexcept { return credentials_ && credentials_->hasNext(); }

void KivpWelcomeMessage::nextX509Credential() {
    if (credentials_) {
        credentials_->next();
    }
}

bool KivpWelcomeMessage::hasX509CredentialFlags(uint8_t bits) const noexcept {
    return credentials_ && credentials_->hasFlags(bits);
}

void KivpWelcomeMessage::setX509CredentialFlags(uint8_t bits) { _credentials()->setFlags(bits); }

void KivpWelcomeMessage::clearX509CredentialFlags(uint8_t bits) { _credentials()->clearFlags(bits); }

void KivpWelcomeMessage::setX509CredentialEncoded(uint16_t length, const void* encoded) {
    _credentials()->setEncoded(length, encoded);
}

uint16_t KivpWelcomeMessage::getX509CredentialEncodedLength() const noexcept {
    return credentials_ ? credentials_->getEncodedLength() : 0;
}

const uint8_t* KivpWelcomeMessage::getX509CredentialEncodedPtr() const noexcept {
    return credentials_ ? credentials_->getEncodedPtr() : nullptr;
}

bool KivpWelcomeMessage::hasX509CredentialDigitalSignature() const noexcept {
    return credentials_ && credentials_->hasDigitalSignature();
}

void KivpWelcomeMessage::setX509CredentialDigitalSignature(uint8_t algorithm, uint16_t messageLength,
                                                           const void* message, uint16_t signatureLength,
                                                           const void* signature) {
    _credentials()->setDigitalSignature(algorithm, messageLength, message, signatureLength, signature);
}

uint8_t KivpWelcomeMessage::getX509CredentialDigitalSignatureAlgorithm() const noexcept {
    return credentials_ ? credentials_->getDigitalSignatureAlgorithm() : 0;
}

uint16_t KivpWelcomeMessage::getX509CredentialDigitalSignatureMessageLength() const noexcept {
    return credentials_ ? credentials_->getDigitalSignatureMessageLength() : 0;
}

const uint8_t* KivpWelcomeMessage::getX509CredentialDigitalSignatureMessagePtr() const noexcept {
    return credentials_ ? credentials_->getDigitalSignatureMessagePtr() : nullptr;
}

uint16_t KivpWelcomeMessage::getX509CredentialDigitalSignatureSignatureLength() const noexcept {
    return credentials_ ? credentials_->getDigitalSignatureSignatureLength() : 0;
}

const uint8_t* KivpWelcomeMessage::getX509CredentialDigitalSignatureSignaturePtr() const noexcept {
    return credentials_ ? credentials_->getDigitalSignatureSignaturePtr() : nullptr;
}

void KivpWelcomeMessage::clearX509CredentialDigitalSignature() { _credentials()->clearDigitalSignature(); }

void KivpWelcomeMessage::setKeyExchange() {
    if (!keyExchange_) {
        keyExchange_ = _make<KeyExchange>(__LINE__);
    }
}

void KivpWelcomeMessage::clearKeyExchange() noexcept { keyExchange_.reset(); }

void KivpWelcomeMessage::_prepare_ext_chain() {
    firstBodyId_ = _struct::body::KivpStructExtensionBodyChain::link({
        {Challenge::ID_, challenge_.get()},
        {Credentials::ID_, credentials_.get()},
        {KeyExchange::ID_, keyExchange_.get()},
    });
}

void KivpWelcomeMessage::_fix2send() {
    try {
        properties_._fix2send();
        encodings_._fix2send();
        if (challenge_) {
            challenge_->_fix2send();
        }
        // Before the chain is linked: the bundle hands its next id to the entry it ends with.
        if (credentials_) {
            // Id 18 with no credential behind it would make the client read the next body as one.
            if (credentials_->size() == 0) {
                _LUZOLogInfo(CLAZZ, 0, __LINE__, "No X.509 credential was fixed for the welcome.");
                throw KivpMessageException(CLAZZ, __LINE__);
            }
            credentials_->_fix2send();
        }
        if (keyExchange_) {
            keyExchange_->_fix2send();
        }
        _prepare_ext_chain();
    } catch (const KivpStructException& e) {
        throw KivpMessageException(CLAZZ, __LINE__, &e);
    }
    header_->_fix2send();
    lengthCache_ = 0;
    lengthCache_ = header_->_fix_length2send(_length());
}

uint32_t KivpWelcomeMessage::_length() {
    if (lengthCache_ != 0) {
        return lengthCache_;
    }
    uint64_t length = static_cast<uint64_t>(header_->_length()) + properties_._length() + encodings_._length() +
                      PAYLOAD_HEAD_LENGTH_;
    try {
        if (challenge_) {
            length += challenge_->_length();
        }
        if (credentials_) {
            length += credentials_->_length();
        }
        if (keyExchange_) {
            length += keyExchange_->_length();
        }
    } catch (const KivpStructException& e) {
        throw KivpMessageException(CLAZZ, __LINE__, &e);
    }
    if (length >= KivpMessageHeader::StructMessageHeader::LENGTH_OVER_MAX_) {
        _LUZOLogInfo(CLAZZ, 0, __LINE__, "The length of a welcome is over the limit (%llu).",
                     static_cast<unsigned long long>(length));
        throw KivpMessageException(CLAZZ, __LINE__);
    }
    lengthCache_ = static_cast<uint32_t>(length);
    return lengthCache_;
}

void KivpWelcomeMessage::_get_ext(uint8_t id, bool* end, Challenge** challenge, Credentials** credentials,
                                  KeyExchange** keyExchange) const {
    if (end == nullptr) {
        throw KivpMessageException(CLAZZ, __LINE__);
    }
    switch (id) {
        case 0:
            *end = true;
            return;
        case Challenge::ID_:
            if (challenge == nullptr || !challenge_) {
                throw KivpMessageException(CLAZZ, __LINE__);
            }
            *challenge = challenge_.get();
            break;
        case Credentials::ID_:
            if (credentials == nullptr || !credentials_) {
                throw KivpMessageException(CLAZZ, __LINE__);
            }
            *credentials = credentials_.get();
            break;
        case KeyExchange::ID_:
            if (keyExchange == nullptr || !keyExchange_) {
                throw KivpMessageException(CLAZZ, __LINE__);
            }
            *keyExchange = keyExchange_.get();
            break;
        default:
            throw KivpMessageException(CLAZZ, __LINE__);
    }
    *end = false;
}

void KivpWelcomeMessage::s_send(filter::KivpMessageIOFilter* filter) {
    header_->s_send(filter);
    filter->msg_payload_start(this);
    try {
        filter->s_send8(firstBodyId_);
        filter->s_send8(0);
        filter->s_send16(0);
        properties_.s_send(filter);
        encodings_.s_send(filter);
        uint8_t id = firstBodyId_;
        for (int bodies = 0;; ++bodies) {
            bool end = false;
            Challenge* challenge = nullptr;
            Credentials* credentials = nullptr;
            KeyExchange* keyExchange = nullptr;
            _get_ext(id, &end, &challenge, &credentials, &keyExchange);
            if (end) {
                break;
            }
            // A chain that comes back to a body sent already would never end.
            if (bodies == MAX_BODIES_SENT) {
                throw KivpMessageException(CLAZZ, __LINE__);
            }
            if (challenge != nullptr) {
                challenge->s_send(filter);
                id = challenge->getNextMessageBody();
            } else if (credentials != nullptr) {
                credentials->s_send(filter);
                id = credentials->getNextMessageBody();
            } else {
                keyExchange->s_send(filter);
                id = keyExchange->getNextMessageBody();
            }
        }
    } catch (const KivpStructException& e) {
        throw KivpMessageException(CLAZZ, __LINE__, &e);
    }
    filter->msg_payload_end();
    _LUZOVLogDebug(CLAZZ, 0, __LINE__, "%s", "");
}

void KivpWelcomeMessage::s_recv(filter::KivpMessageIOFilter* filter) {
    filter->msg_payload_start(this);
    uint8_t head[PAYLOAD_HEAD_LENGTH_];
    const size_t got = filter->s_recv(head, sizeof(head), 0, false);
    if (got < sizeof(head)) {
        _LUZOLogInfo(CLAZZ, 0, __LINE__, "Unexpected end of stream (%zu < %u).", got, PAYLOAD_HEAD_LENGTH_);
        throw ::_kiv::transport::io::KivtIOException(CLAZZ, __LINE__);
    }
    firstBodyId_ = head[0];
    try {
        properties_.s_recv(filter);
        encodings_.s_recv(filter);
        uint8_t id = firstBodyId_;
        while (id != 0) {
            switch (id) {
                case Challenge::ID_:
                    challenge_ = _make<Challenge>(__LINE__);
                    challenge_->s_recv(filter);
                    id = challenge_->getNextMessageBody();
                    break;
                case Credentials::ID_:
                    credentials_ = _make<Credentials>(__LINE__);
                    credentials_->s_recv(filter);
                    id = credentials_->getNextMessageBody();
                    break;
                case KeyExchange::ID_:
                    keyExchange_ = _make<KeyExchange>(__LINE__);
                    keyExchange_->s_recv(filter);
                    id = keyExchange_->getNextMessageBody();
                    break;
                default:
                    _LUZOLogInfo(CLAZZ, 0, __LINE__, "Unknown next message body on WelcomeMessage (%u).",
                                 static_cast<unsigned>(id));
                    throw KivpMessageException(CLAZZ, __LINE__, "Unknown next message body on WelcomeMessage.");
            }
        }
    } catch (const KivpStructException& e) {
        throw KivpMessageException(CLAZZ, __LINE__, &e);
    }
    filter->msg_payload_end();
    _LUZOVLogDebug(CLAZZ, 0, __LINE__, "%s", "");
}

}  // namespace _kiv::proto::msg
