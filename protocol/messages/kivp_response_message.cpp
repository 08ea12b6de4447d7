#include "protocol/messages/kivp_response_message.h"

#include <new>

#include "foundation/log/luzo_log.h"
#include "foundation/rt/exceptions.h"
#include "protocol/messages/filter/kivp_message_io_filter.h"
#include "protocol/messages/kivp_message_exception.h"
#include "protocol/messages/kivp_message_members.h"
#include "protocol/messages/struct/body/kivp_struct_abort_extension_body.h"
#include "protocol/messages/struct/body/kivp_struct_extension_body_chain.h"
#include "protocol/messages/struct/kivp_struct_exception.h"
#include "transport/io/kivt_exceptions.h"

namespace _kiv::proto::msg {

using _struct::KivpStructException;
using _struct::body::KivpStructAbortExtensionBody;
using _struct::body::KivpStructApplicationAttributeExtensionBody;
using _struct::body::KivpStructOperationExtraOptionsExtensionBody;
using _struct::body::KivpStructUNCAuthenticationRequestExtensionBody;

namespace {
// Seventeen places in the chain; a walk longer than that has come back to a body sent already.
constexpr int MAX_BODIES_ = 17;

template <class Member>
uint8_t sendMember(Member* member, filter::KivpMessageIOFilter* filter, const char* clazz, int32_t line) {
    if (member == nullptr) {
        // Only a change after the last _fix2send can make the chain name a missing member.
        throw KivpMessageException(clazz, line);
    }
    member->s_send(filter);
    return member->getNextMessageBody();
}

// Reads a member of that id afresh; one read earlier in the same response is replaced.
template <class Member>
uint8_t recvMember(std::unique_ptr<Member>& member, filter::KivpMessageIOFilter* filter, const char* clazz,
                   int32_t line) {
    member = kivpNewMember<Member>(clazz, line);
    member->s_recv(filter);
    return member->getNextMessageBody();
}
}  // namespace

KivpResponseMessage::KivpResponseMessage(KivpMessageHeader* header) : KivpMessage(header) {
    header_->setCommandType(CMD_);
}

KivpResponseMessage::~KivpResponseMessage() {
    sessionProperties_.reset();
    challenge_.reset();
    blockCipher_.reset();
    compressor_.reset();
    messageDigest_.reset();
    keyExchangeCursor_ = nullptr;
    keyExchange_.reset();
    keyExchange2nd_.reset();
    error_.reset();
    clearAbort();
    protocolVersion_.reset();
    attributes_.reset();
    modifiers_.reset();
    extraOptions_.reset();
    moduleControl_.reset();
    source_.reset();
    channelOptions_.reset();
    uncRequests_.reset();
    firstBodyId_ = 0;
    flags_ = 0;
    lengthCache_ = 0;
}

KivpResponseMessage* KivpResponseMessage::createInstance(bool sessionLayer) {
    std::unique_ptr<KivpMessageHeader> header(KivpMessageHeader::createInstance(sessionLayer));
    auto* message = new (std::nothrow) KivpResponseMessage(header.get());
    if (message == nullptr) {
        throw ::luzo::_rt::LuzoStdException(CLAZZ, __LINE__, std::bad_alloc());
    }
    header.release();
    return message;
}

KivpResponseMessage* KivpResponseMessage::createInstance(KivpMessageHeader* header) {
    if (header == nullptr) {
        throw ::luzo::_rt::LuzoNullPointerException(CLAZZ, __LINE__);
    }
    auto* message = new (std::nothrow) KivpResponseMessage(header);
    if (message == nullptr) {
        throw ::luzo::_rt::LuzoStdException(CLAZZ, __LINE__, std::bad_alloc());
    }
    return message;
}

KivpResponseMessage::SessionProperties* KivpResponseMessage::_sessionProperties() {
    return kivpEnsureMember(sessionProperties_, CLAZZ, __LINE__);
}
KivpResponseMessage::BlockCipher* KivpResponseMessage::_blockCipher() {
    return kivpEnsureMember(blockCipher_, CLAZZ, __LINE__);
}
KivpResponseMessage::Compressor* KivpResponseMessage::_compressor() {
    return kivpEnsureMember(compressor_, CLAZZ, __LINE__);
}
KivpResponseMessage::Error* KivpResponseMessage::_error() { return kivpEnsureMember(error_, CLAZZ, __LINE__); }
KivpResponseMessage::ProtocolVersion* KivpResponseMessage::_protocolVersion() {
    return kivpEnsureMember(protocolVersion_, CLAZZ, __LINE__);
}
KivpResponseMessage::ApplicationAttributes* KivpResponseMessage::_attributes() {
    return kivpEnsureMember(attributes_, CLAZZ, __LINE__);
}
KivpResponseMessage::EnvironmentModifiers* KivpResponseMessage::_modifiers() {
    return kivpEnsureMember(modifiers_, CLAZZ, __LINE__);
}
KivpResponseMessage::ModuleControl* KivpResponseMessage::_moduleControl() {
    return kivpEnsureMember(moduleControl_, CLAZZ, __LINE__);
}
KivpResponseMessage::Source* KivpResponseMessage::_source() { return kivpEnsureMember(source_, CLAZZ, __LINE__); }
KivpResponseMessage::SecondaryChannelOptions* KivpResponseMessage::_channelOptions() {
    return kivpEnsureMember(channelOptions_, CLAZZ, __LINE__);
}
KivpResponseMessage::UNCRequests* KivpResponseMessage::_uncRequests() {
    return kivpEnsureMember(uncRequests_, CLAZZ, __LINE__);
}
KivpResponseMessage::ExtraOptions* KivpResponseMessage::_xo_bundle_make() {
    return kivpEnsureMember(extraOptions_, CLAZZ, __LINE__);
}

uint16_t KivpResponseMessage::getSessionIdEncodedLength() const noexcept {
    // The body gives the length of the shift it holds; without an identifier there is none.
    if (!sessionProperties_ || sessionProperties_->getIdEncodedPtr() == nullptr) {
        return 0;
    }
    return sessionProperties_->getIdEncodedLength();
}

void KivpResponseMessage::setChallenge(bool preChallenge, bool authRequired, uint16_t challengeLength,
                                       const void* challenge, uint16_t realmLength, const void* realm) {
    challenge_.reset();
    challenge_ = kivpNewMember<Challenge>(CLAZZ, __LINE__);
    challenge_->setFlags(preChallenge ? Challenge::FLAGS_PRE_CHG_ : Challenge::FLAGS_CHG_);
    if (authRequired) {
        challenge_->setOptions(Challenge::OPT_AUTH_REQUIRED_);
    }
    if (challengeLength != 0 && challenge != nullptr) {
        challenge_->setChallenge(challengeLength, challenge);
    }
    if (realmLength != 0 && realm != nullptr) {
        challenge_->setRealm(realmLength, realm);
    }
}

void KivpResponseMessage::queryChallengeOptions(bool* preChallenge, bool* authRequired) const noexcept {
    if (!challenge_) {
        return;
    }
    if (preChallenge != nullptr) {
        *preChallenge = challenge_->hasFlags(Challenge::FLAGS_PRE_CHG_);
    }
    if (authRequired != nullptr) {
        *authRequired = challenge_->hasOptions(Challenge::OPT_AUTH_REQUIRED_);
    }
}

void KivpResponseMessage::setCompressorScheme(uint8_t algorithm, uint16_t level) {
    _compressor()->setScheme(algorithm, level);
}

void KivpResponseMessage::setMessageDigest(uint8_t algorithm, uint16_t lengthInBits) {
    const uint16_t bytes = static_cast<uint16_t>(lengthInBits / 8);
    if (bytes == 0) {
        // The length byte holds bytes - 1: a digest of no byte would read back as 2048 bits.
        messageDigest_.reset();
        return;
    }
    kivpEnsureMember(messageDigest_, CLAZZ, __LINE__)->setDigest(algorithm, static_cast<uint8_t>(bytes - 1));
}

void KivpResponseMessage::setKeyExchangeResponse(uint8_t keyFormat, uint16_t keySlot, uint16_t keyLength,
                                                 const void* key, uint8_t keyHashAlgorithm, uint16_t keyHashLength,
                                                 const void* keyHash) {
    KeyExchangeResponse* body = kivpEnsureMember(keyExchange_, CLAZZ, __LINE__);
    body->setKey(keyFormat, keySlot, keyLength, key);
    body->setKeyHash(keyHashAlgorithm, keyHashLength, keyHash);
}

void KivpResponseMessage::set2ndKeyExchangeResponse(uint8_t keyFormat, uint16_t keySlot, uint16_t keyLength,
                                                    const void* key, uint8_t keyHashAlgorithm, uint16_t keyHashLength,
                                                    const void* keyHash) {
    KeyExchangeResponse* body = kivpEnsureMember(keyExchange2nd_, CLAZZ, __LINE__);
    body->setKey(keyFormat, keySlot, keyLength, key);
    body->setKeyHash(keyHashAlgorithm, keyHashLength, keyHash);
}

void KivpResponseMessage::fixApplicationAttribute() {
    if (!attributes_) {
        return;
    }
    attributes_->fix();
    lengthCache_ = 0;
    lengthCache_ = _length();
}

void KivpResponseMessage::fixEnvironmentModifier() {
    if (!modifiers_) {
        return;
    }
    modifiers_->fix();
    lengthCache_ = 0;
    lengthCache_ = _length();
}

void KivpResponseMessage::fixUNCAuthenticationRequest() {
    if (!uncRequests_) {
        return;
    }
    uncRequests_->fix();
    lengthCache_ = 0;
    lengthCache_ = _length();
}

void KivpResponseMessage::addSourcePath(uint16_t length, const void* bytes) {
    try {
        _source()->addPath(length, bytes);
    } catch (const KivpStructException& e) {
        throw KivpMessageException(CLAZZ, __LINE__, &e);
    }
}

uint16_t KivpResponseMessage::getSourcePathLength(uint16_t index) const {
    if (!source_) {
        return 0;
    }
    try {
        return source_->getPathLength(index);
    } catch (const KivpStructException& e) {
        throw KivpMessageException(CLAZZ, __LINE__, &e);
    }
}

void KivpResponseMessage::_prepare_ext_chain() {
    firstBodyId_ = _struct::body::KivpStructExtensionBodyChain::link({
        {SessionProperties::ID_, kivpChained(sessionProperties_)},
        {Challenge::ID_, kivpChained(challenge_)},
        {BlockCipher::ID_, kivpChained(blockCipher_)},
        {Compressor::ID_, kivpChained(compressor_)},
        {MessageDigest::ID_, kivpChained(messageDigest_)},
        {KeyExchangeResponse::ID_, kivpChained(keyExchange_)},
        {KeyExchangeResponse::ID_, kivpChained(keyExchange2nd_)},
        {Error::ID_, kivpChained(error_)},
        {KivpStructAbortExtensionBody::ID_, _get_abort()},
        {ProtocolVersion::ID_, kivpChained(protocolVersion_)},
        {KivpStructApplicationAttributeExtensionBody::ID_, kivpChainedBundle(attributes_)},
        {EnvironmentModifiers::ID_, kivpChainedBundle(modifiers_)},
        {KivpStructOperationExtraOptionsExtensionBody::ID_, kivpChainedBundle(extraOptions_)},
        {ModuleControl::ID_, kivpChained(moduleControl_)},
        {Source::ID_, kivpChained(source_)},
        {SecondaryChannelOptions::ID_, kivpChainedBundle(channelOptions_)},
        {KivpStructUNCAuthenticationRequestExtensionBody::ID_, kivpChainedBundle(uncRequests_)},
    });
}

void KivpResponseMessage::_fix2send() {
    try {
        kivpFixMember(sessionProperties_);
        kivpFixMember(challenge_);
        kivpFixMember(blockCipher_);
        kivpFixMember(compressor_);
        kivpFixMember(messageDigest_);
        kivpFixMember(keyExchange_);
        kivpFixMember(keyExchange2nd_);
        kivpFixMember(error_);
        if (_get_abort() != nullptr) {
            _get_abort()->_fix2send();
        }
        kivpFixMember(protocolVersion_);
        kivpFixBundle(extraOptions_);
        kivpFixMember(moduleControl_);
        kivpFixMember(source_);
        kivpFixBundle(channelOptions_);
        kivpFixBundle(attributes_);
        kivpFixBundle(modifiers_);
        kivpFixBundle(uncRequests_);
        keyExchangeCursor_ = keyExchange_ ? keyExchange_.get() : keyExchange2nd_.get();
        _prepare_ext_chain();
    } catch (const KivpStructException& e) {
        throw KivpMessageException(CLAZZ, __LINE__, &e);
    }
    header_->_fix2send();
    lengthCache_ = 0;
    lengthCache_ = header_->_fix_length2send(_length());
}

uint32_t KivpResponseMessage::_length() {
    if (lengthCache_ != 0) {
        return lengthCache_;
    }
    uint64_t length = static_cast<uint64_t>(header_->_length()) + PAYLOAD_HEAD_LENGTH_;
    try {
        length += kivpMemberLength(sessionProperties_) + kivpMemberLength(challenge_) + kivpMemberLength(blockCipher_) +
                  kivpMemberLength(compressor_) + kivpMemberLength(messageDigest_) + kivpMemberLength(keyExchange_) +
                  kivpMemberLength(keyExchange2nd_) + kivpMemberLength(error_) + kivpMemberLength(protocolVersion_) +
                  kivpBundleLength(attributes_) + kivpBundleLength(modifiers_) + kivpBundleLength(extraOptions_) +
                  kivpMemberLength(moduleControl_) + kivpMemberLength(source_) + kivpBundleLength(channelOptions_) +
                  kivpBundleLength(uncRequests_);
        if (_get_abort() != nullptr) {
            length += _get_abort()->_length();
        }
    } catch (const KivpStructException& e) {
        throw KivpMessageException(CLAZZ, __LINE__, &e);
    }
    // Beyond 32 bits the header refuses the length as over its maximum.
    lengthCache_ = length > 0xFFFFFFFFULL ? 0xFFFFFFFFU : static_cast<uint32_t>(length);
    return lengthCache_;
}

uint8_t KivpResponseMessage::_send_ext(uint8_t id, filter::KivpMessageIOFilter* filter) {
    switch (id) {
        case SessionProperties::ID_:
            return sendMember(sessionProperties_.get(), filter, CLAZZ, __LINE__);
        case Challenge::ID_:
            return sendMember(challenge_.get(), filter, CLAZZ, __LINE__);
        case BlockCipher::ID_:
            return sendMember(blockCipher_.get(), filter, CLAZZ, __LINE__);
        case Compressor::ID_:
            return sendMember(compressor_.get(), filter, CLAZZ, __LINE__);
        case MessageDigest::ID_:
            return sendMember(messageDigest_.get(), filter, CLAZZ, __LINE__);
        case KeyExchangeResponse::ID_: {
            KeyExchangeResponse* body = keyExchangeCursor_;
            if (body != nullptr && body != keyExchange_.get() && body != keyExchange2nd_.get()) {
                _LUZOLogUnexpected(CLAZZ, 0, __LINE__, "Internal error.");
                throw KivpMessageException(CLAZZ, __LINE__);
            }
            if (body != nullptr) {
                keyExchangeCursor_ = body == keyExchange_.get() ? keyExchange2nd_.get() : nullptr;
            }
            return sendMember(body, filter, CLAZZ, __LINE__);
        }
        case Error::ID_:
            return sendMember(error_.get(), filter, CLAZZ, __LINE__);
        case KivpStructAbortExtensionBody::ID_:
            return sendMember(_get_abort(), filter, CLAZZ, __LINE__);
        case ProtocolVersion::ID_:
            return sendMember(protocolVersion_.get(), filter, CLAZZ, __LINE__);
        case KivpStructApplicationAttributeExtensionBody::ID_:
            return sendMember(attributes_.get(), filter, CLAZZ, __LINE__);
        case EnvironmentModifiers::ID_:
            return sendMember(modifiers_.get(), filter, CLAZZ, __LINE__);
        case KivpStructOperationExtraOptionsExtensionBody::ID_:
            return sendMember(extraOptions_.get(), filter, CLAZZ, __LINE__);
        case ModuleControl::ID_:
            return sendMember(moduleControl_.get(), filter, CLAZZ, __LINE__);
        case Source::ID_:
            return sendMember(source_.get(), filter, CLAZZ, __LINE__);
        case SecondaryChannelOptions::ID_:
            return sendMember(channelOptions_.get(), filter, CLAZZ, __LINE__);
        case KivpStructUNCAuthenticationRequestExtensionBody::ID_:
            return sendMember(uncRequests_.get(), filter, CLAZZ, __LINE__);
        default:
            _LUZOLogUnexpected(CLAZZ, 0, __LINE__, "Internal error.");
            throw KivpMessageException(CLAZZ, __LINE__);
    }
}

void KivpResponseMessage::s_send(filter::KivpMessageIOFilter* filter) {
    header_->s_send(filter);
    filter->msg_payload_start(this);
    try {
        filter->s_send8(firstBodyId_);
        filter->s_send8(flags_);
        filter->s_send16(0);
        uint8_t id = firstBodyId_;
        for (int bodies = 0; id != 0; ++bodies) {
            if (bodies == MAX_BODIES_) {
                throw KivpMessageException(CLAZZ, __LINE__);
            }
            id = _send_ext(id, filter);
        }
    } catch (const KivpStructException& e) {
        throw KivpMessageException(CLAZZ, __LINE__, &e);
    }
    filter->msg_payload_end();
    _log(__LINE__);
}

uint8_t KivpResponseMessage::_recv_ext(uint8_t id, filter::KivpMessageIOFilter* filter) {
    switch (id) {
        case SessionProperties::ID_:
            return recvMember(sessionProperties_, filter, CLAZZ, __LINE__);
        case Challenge::ID_:
            return recvMember(challenge_, filter, CLAZZ, __LINE__);
        case BlockCipher::ID_:
            return recvMember(blockCipher_, filter, CLAZZ, __LINE__);
        case Compressor::ID_:
            return recvMember(compressor_, filter, CLAZZ, __LINE__);
        case MessageDigest::ID_:
            return recvMember(messageDigest_, filter, CLAZZ, __LINE__);
        case KeyExchangeResponse::ID_:
            // The two places fill in turn.
            if (!keyExchange_) {
                return recvMember(keyExchange_, filter, CLAZZ, __LINE__);
            }
            if (!keyExchange2nd_) {
                return recvMember(keyExchange2nd_, filter, CLAZZ, __LINE__);
            }
            _LUZOLogInfo(CLAZZ, 0, __LINE__, "A third key exchange response on ResponseMessage.");
            throw KivpMessageException(CLAZZ, __LINE__, "Unexpected key exchange response.");
        case Error::ID_:
            return recvMember(error_, filter, CLAZZ, __LINE__);
        case KivpStructAbortExtensionBody::ID_: {
            KivpStructAbortExtensionBody* abort = _renew_abort(CLAZZ);
            abort->s_recv(filter);
            return abort->getNextMessageBody();
        }
        case ProtocolVersion::ID_:
            return recvMember(protocolVersion_, filter, CLAZZ, __LINE__);
        case KivpStructApplicationAttributeExtensionBody::ID_:
            return recvMember(attributes_, filter, CLAZZ, __LINE__);
        case EnvironmentModifiers::ID_:
            return recvMember(modifiers_, filter, CLAZZ, __LINE__);
        case KivpStructOperationExtraOptionsExtensionBody::ID_:
            return recvMember(extraOptions_, filter, CLAZZ, __LINE__);
        case ModuleControl::ID_:
            return recvMember(moduleControl_, filter, CLAZZ, __LINE__);
        case Source::ID_:
            return recvMember(source_, filter, CLAZZ, __LINE__);
        case SecondaryChannelOptions::ID_:
            return recvMember(channelOptions_, filter, CLAZZ, __LINE__);
        case KivpStructUNCAuthenticationRequestExtensionBody::ID_:
            return recvMember(uncRequests_, filter, CLAZZ, __LINE__);
        default:
            _LUZOLogInfo(CLAZZ, 0, __LINE__, "Unknown next message body on ResponseMessage (%u).",
                         static_cast<unsigned>(id));
            throw KivpMessageException(CLAZZ, __LINE__, "Unknown next message body on ResponseMessage.");
    }
}

void KivpResponseMessage::s_recv(filter::KivpMessageIOFilter* filter) {
    kivpRecvFlaggedChain<PAYLOAD_HEAD_LENGTH_>(CLAZZ, filter, this, firstBodyId_, flags_,
                                               [this, filter](uint8_t id) { return _recv_ext(id, filter); });
    _log(__LINE__);
}

void KivpResponseMessage::_log(int line) const {
    _LUZOVLogDebug(CLAZZ, 0, line, "[%02x][%02x][%p][%p][%p][%p][%p][%p][%p][%p][%p][%p][%p][%p][%p]", firstBodyId_,
                   flags_, static_cast<const void*>(sessionProperties_.get()),
                   static_cast<const void*>(challenge_.get()), static_cast<const void*>(blockCipher_.get()),
                   static_cast<const void*>(compressor_.get()), static_cast<const void*>(messageDigest_.get()),
                   static_cast<const void*>(error_.get()), static_cast<const void*>(_get_abort()),
                   static_cast<const void*>(protocolVersion_.get()), static_cast<const void*>(attributes_.get()),
                   static_cast<const void*>(modifiers_.get()), static_cast<const void*>(extraOptions_.get()),
                   static_cast<const void*>(channelOptions_.get()), static_cast<const void*>(uncRequests_.get()));
}

}  // namespace _kiv::proto::msg
