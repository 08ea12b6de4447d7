#include "protocol/messages/kivp_hello_message.h"

#include <new>

#include "foundation/log/luzo_log.h"
#include "foundation/rt/exceptions.h"
#include "protocol/messages/filter/kivp_message_io_filter.h"
#include "protocol/messages/kivp_message_exception.h"
#include "protocol/messages/kivp_message_members.h"
#include "protocol/messages/struct/body/kivp_struct_abort_extension_body.h"
#include "protocol/messages/struct/body/kivp_struct_extension_body_chain.h"
#include "protocol/messages/struct/kivp_struct_exception.h"
#include "protocol/messages/struct/kivp_wire_cursor.h"
#include "transport/io/kivt_exceptions.h"

namespace _kiv::proto::msg {

using _struct::KivpStructException;
using _struct::body::KivpStructAbortExtensionBody;

namespace {
constexpr uint8_t MODE_COPY_MASK_ = 0x3F;
constexpr uint8_t MODE_OVERWRITE_MASK_ = 0x3F;
constexpr uint8_t MODE_FAULT_ACTION_MASK_ = 0x0F;
// Thirteen places in the chain; a walk longer than that has come back to a body sent already.
constexpr int MAX_BODIES_ = 13;
}  // namespace

KivpHelloMessage::KivpHelloMessage(KivpMessageHeader* header) : KivpMessage(header) { header_->setCommandType(CMD_); }

KivpHelloMessage::~KivpHelloMessage() {
    keyExchangeCursor_ = nullptr;
    lengthCache_ = 0;
}

KivpHelloMessage* KivpHelloMessage::createInstance(bool sessionLayer) {
    std::unique_ptr<KivpMessageHeader> header(KivpMessageHeader::createInstance(sessionLayer));
    auto* message = new (std::nothrow) KivpHelloMessage(header.get());
    if (message == nullptr) {
        throw ::luzo::_rt::LuzoStdException(CLAZZ, __LINE__, std::bad_alloc());
    }
    header.release();
    return message;
}

KivpHelloMessage* KivpHelloMessage::createInstance(KivpMessageHeader* header) {
    if (header == nullptr) {
        throw ::luzo::_rt::LuzoNullPointerException(CLAZZ, __LINE__);
    }
    auto* message = new (std::nothrow) KivpHelloMessage(header);
    if (message == nullptr) {
        throw ::luzo::_rt::LuzoStdException(CLAZZ, __LINE__, std::bad_alloc());
    }
    return message;
}

void KivpHelloMessage::setModes(uint8_t copy, uint8_t overwrite, uint8_t faultAction) noexcept {
    _set_modes(copy, overwrite, faultAction);
}

void KivpHelloMessage::_set_modes(uint8_t copy, uint8_t overwrite, uint8_t faultAction) noexcept {
    modeCopy_ = copy;
    modeOverwrite_ = overwrite;
    modeFaultAction_ = faultAction;
}

void KivpHelloMessage::setEncoding(uint16_t codePage) {
    if (!_struct::body::KivpStructEncoding::supportedEncoding(codePage)) {
        throw KivpMessageException(CLAZZ, __LINE__, "Unsupported transport encoding.");
    }
    try {
        encodings_.addEncoding(codePage);
    } catch (const KivpStructException& e) {
        throw KivpMessageException(CLAZZ, __LINE__, &e);
    }
}

uint16_t KivpHelloMessage::getEncoding() const {
    try {
        return encodings_.getEncoding(0);
    } catch (const KivpStructException& e) {
        throw KivpMessageException(CLAZZ, __LINE__, &e);
    }
}

void KivpHelloMessage::setDestinationPath(uint16_t length, const void* bytes) {
    if (source_) {
        throw KivpMessageException(CLAZZ, __LINE__, "A source was already loaded though specifying a destination.");
    }
    try {
        kivpEnsureMember(destination_, CLAZZ, __LINE__)->setPath(length, bytes);
    } catch (const KivpStructException& e) {
        throw KivpMessageException(CLAZZ, __LINE__, &e);
    }
}

uint16_t KivpHelloMessage::addSourcePath(uint16_t length, const void* bytes) {
    if (destination_) {
        throw KivpMessageException(CLAZZ, __LINE__, "A destination was already loaded though specifying a source.");
    }
    try {
        Source* source = kivpEnsureMember(source_, CLAZZ, __LINE__);
        source->addPath(length, bytes);
        return source->getNumberOfPaths();
    } catch (const KivpStructException& e) {
        throw KivpMessageException(CLAZZ, __LINE__, &e);
    }
}

uint16_t KivpHelloMessage::getSourcePathLength(uint16_t index) const {
    if (!source_) {
        return 0;
    }
    try {
        return source_->getPathLength(index);
    } catch (const KivpStructException& e) {
        throw KivpMessageException(CLAZZ, __LINE__, &e);
    }
}

KivpHelloMessage::NoApplicationIO* KivpHelloMessage::_noAppIO() {
    return kivpEnsureMember(noAppIO_, CLAZZ, __LINE__, false);
}

KivpHelloMessage::BlockCipher* KivpHelloMessage::_blockCipher() {
    return kivpEnsureMember(blockCipher_, CLAZZ, __LINE__);
}

KivpHelloMessage::Compressor* KivpHelloMessage::_compressor() { return kivpEnsureMember(compressor_, CLAZZ, __LINE__); }

KivpHelloMessage::ProtocolVersion* KivpHelloMessage::_protocolVersion() {
    return kivpEnsureMember(protocolVersion_, CLAZZ, __LINE__);
}

KivpHelloMessage::ApplicationAttributes* KivpHelloMessage::_attributes() {
    return kivpEnsureMember(attributes_, CLAZZ, __LINE__);
}

KivpHelloMessage::SecondaryChannelRequest* KivpHelloMessage::_secondaryChannel() {
    return kivpEnsureMember(secondaryChannel_, CLAZZ, __LINE__);
}

void KivpHelloMessage::setChallengeResponse(bool preResponse, uint16_t responseLength, const void* response,
                                            uint16_t modifierLength, const void* modifier, bool modifierProtected,
                                            bool localHashedAccessRequested) {
    challengeResponse_.reset();
    challengeResponse_ = kivpNewMember<ChallengeResponse>(CLAZZ, __LINE__);
    challengeResponse_->setFlags(preResponse ? ChallengeResponse::FLAGS_PRE_RESP_ : ChallengeResponse::FLAGS_RESP_);
    if (modifierProtected) {
        challengeResponse_->setFlags(ChallengeResponse::FLAGS_MOD_PROTECTED_);
    }
    if (localHashedAccessRequested) {
        challengeResponse_->setOptions(ChallengeResponse::OPT_LHA_REQUESTED_);
    }
    if (responseLength != 0 && response != nullptr) {
        challengeResponse_->setResponse(responseLength, response);
    }
    if (modifierLength != 0 && modifier != nullptr) {
        challengeResponse_->setModifier(modifierLength, modifier);
    }
}

void KivpHelloMessage::queryChallengeResponseOptions(bool* preResponse) const noexcept {
    if (challengeResponse_ && preResponse != nullptr) {
        *preResponse = challengeResponse_->hasFlags(ChallengeResponse::FLAGS_PRE_RESP_);
    }
}

void KivpHelloMessage::addBlockCipherTransformation(uint8_t id) { _blockCipher()->addTransformation(id); }

uint8_t KivpHelloMessage::getBlockCipherTransformation(uint16_t index) const {
    if (!blockCipher_) {
        return 0;
    }
    try {
        return blockCipher_->getTransformation(index);
    } catch (const KivpStructException& e) {
        throw KivpMessageException(CLAZZ, __LINE__, &e);
    }
}

void KivpHelloMessage::setCompressorFlags(uint8_t algorithm, uint16_t levels) {
    _compressor()->setFlags(algorithm, levels);
}

void KivpHelloMessage::addMessageDigestAlgorithm(uint8_t id) {
    kivpEnsureMember(messageDigest_, CLAZZ, __LINE__)->addAlgorithm(id);
}

uint8_t KivpHelloMessage::getMessageDigestAlgorithm(uint16_t index) const {
    if (!messageDigest_) {
        return 0;
    }
    try {
        return messageDigest_->getAlgorithm(index);
    } catch (const KivpStructException& e) {
        throw KivpMessageException(CLAZZ, __LINE__, &e);
    }
}

void KivpHelloMessage::setKeyExchangeResponse(uint8_t keyFormat, uint16_t keySlot, uint16_t keyLength, const void* key,
                                              uint8_t keyHashAlgorithm, uint16_t keyHashLength, const void* keyHash) {
    KeyExchangeResponse* body = kivpEnsureMember(keyExchange_, CLAZZ, __LINE__);
    body->setKey(keyFormat, keySlot, keyLength, key);
    body->setKeyHash(keyHashAlgorithm, keyHashLength, keyHash);
}

void KivpHelloMessage::set2ndKeyExchangeResponse(uint8_t keyFormat, uint16_t keySlot, uint16_t keyLength,
                                                 const void* key, uint8_t keyHashAlgorithm, uint16_t keyHashLength,
                                                 const void* keyHash) {
    KeyExchangeResponse* body = kivpEnsureMember(keyExchange2nd_, CLAZZ, __LINE__);
    body->setKey(keyFormat, keySlot, keyLength, key);
    body->setKeyHash(keyHashAlgorithm, keyHashLength, keyHash);
}

void KivpHelloMessage::fixApplicationAttribute() {
    if (!attributes_) {
        return;
    }
    attributes_->fix();
    lengthCache_ = 0;
    lengthCache_ = _length();
}

void KivpHelloMessage::_prepare_ext_chain() {
    firstBodyId_ = _struct::body::KivpStructExtensionBodyChain::link({
        {Destination::ID_, kivpChained(destination_)},
        {Source::ID_, kivpChained(source_)},
        {NoApplicationIO::ID_, kivpChained(noAppIO_)},
        {ChallengeResponse::ID_, kivpChained(challengeResponse_)},
        {BlockCipher::ID_, kivpChained(blockCipher_)},
        {Compressor::ID_, kivpChained(compressor_)},
        {MessageDigest::ID_, kivpChained(messageDigest_)},
        {KeyExchangeResponse::ID_, kivpChained(keyExchange_)},
        {KeyExchangeResponse::ID_, kivpChained(keyExchange2nd_)},
        {KivpStructAbortExtensionBody::ID_, _get_abort()},
        {ProtocolVersion::ID_, kivpChained(protocolVersion_)},
        {_struct::body::KivpStructApplicationAttributeExtensionBody::ID_, kivpChainedBundle(attributes_)},
        {SecondaryChannelRequest::ID_, kivpChained(secondaryChannel_)},
    });
}

void KivpHelloMessage::_fix2send() {
    try {
        properties_._fix2send();
        encodings_._fix2send();
        kivpFixMember(destination_);
        kivpFixMember(source_);
        kivpFixMember(noAppIO_);
        kivpFixMember(challengeResponse_);
        kivpFixMember(blockCipher_);
        kivpFixMember(compressor_);
        kivpFixMember(messageDigest_);
        kivpFixMember(keyExchange_);
        kivpFixMember(keyExchange2nd_);
        if (_get_abort() != nullptr) {
            _get_abort()->_fix2send();
        }
        kivpFixMember(protocolVersion_);
        kivpFixBundle(attributes_);
        kivpFixMember(secondaryChannel_);
        keyExchangeCursor_ = keyExchange_ ? keyExchange_.get() : keyExchange2nd_.get();
        _prepare_ext_chain();
    } catch (const KivpStructException& e) {
        throw KivpMessageException(CLAZZ, __LINE__, &e);
    }
    header_->_fix2send();
    lengthCache_ = 0;
    lengthCache_ = header_->_fix_length2send(_length());
}

uint32_t KivpHelloMessage::_length() {
    if (lengthCache_ != 0) {
        return lengthCache_;
    }
    uint64_t length =
        static_cast<uint64_t>(header_->_length()) + properties_._length() + encodings_._length() + FIXED_LENGTH_;
    try {
        length += kivpMemberLength(destination_) + kivpMemberLength(source_) + kivpMemberLength(noAppIO_) +
                  kivpMemberLength(challengeResponse_) + kivpMemberLength(blockCipher_) +
                  kivpMemberLength(compressor_) + kivpMemberLength(messageDigest_) + kivpMemberLength(keyExchange_) +
                  kivpMemberLength(keyExchange2nd_) + kivpMemberLength(protocolVersion_) +
                  kivpMemberLength(secondaryChannel_) + kivpBundleLength(attributes_);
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

uint8_t KivpHelloMessage::_send_ext(uint8_t id, filter::KivpMessageIOFilter* filter) {
    _struct::body::KivpStructExtensionBody* body = nullptr;
    switch (id) {
        case Destination::ID_:
            body = destination_.get();
            break;
        case Source::ID_:
            body = source_.get();
            break;
        case NoApplicationIO::ID_:
            body = noAppIO_.get();
            break;
        case ChallengeResponse::ID_:
            body = challengeResponse_.get();
            break;
        case BlockCipher::ID_:
            body = blockCipher_.get();
            break;
        case Compressor::ID_:
            body = compressor_.get();
            break;
        case MessageDigest::ID_:
            body = messageDigest_.get();
            break;
        case KeyExchangeResponse::ID_:
            body = keyExchangeCursor_;
            // A body cleared since the fix is not there to send.
            if (body != keyExchange_.get() && body != keyExchange2nd_.get()) {
                body = nullptr;
            }
            if (body != nullptr) {
                keyExchangeCursor_ = body == keyExchange_.get() ? keyExchange2nd_.get() : nullptr;
            }
            break;
        case KivpStructAbortExtensionBody::ID_:
            body = _get_abort();
            break;
        case ProtocolVersion::ID_:
            body = protocolVersion_.get();
            break;
        case SecondaryChannelRequest::ID_:
            body = secondaryChannel_.get();
            break;
        case _struct::body::KivpStructApplicationAttributeExtensionBody::ID_:
            if (!attributes_) {
                throw KivpMessageException(CLAZZ, __LINE__);
            }
            attributes_->s_send(filter);
            return attributes_->getNextMessageBody();
        default:
            break;
    }
    if (body == nullptr) {
        // Only a change after the last _fix2send can make the chain name a missing body.
        throw KivpMessageException(CLAZZ, __LINE__);
    }
    body->s_send(filter);
    return body->getNextMessageBody();
}

void KivpHelloMessage::s_send(filter::KivpMessageIOFilter* filter) {
    header_->s_send(filter);
    filter->msg_payload_start(this);
    try {
        filter->s_send8(firstBodyId_);
        filter->s_send8(flags_);
        filter->s_send8(0);
        filter->s_send8(applicationType_);
        filter->s_send16(static_cast<uint16_t>(((modeCopy_ & MODE_COPY_MASK_) << 10) |
                                               ((modeOverwrite_ & MODE_OVERWRITE_MASK_) << 4) |
                                               (modeFaultAction_ & MODE_FAULT_ACTION_MASK_)));
        filter->s_send16(0);
        filter->s_send32(options_);
        properties_.s_send(filter);
        encodings_.s_send(filter);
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

uint8_t KivpHelloMessage::_recv_ext(uint8_t id, filter::KivpMessageIOFilter* filter) {
    // A body read a second time takes the place of the first; the two id-17 places fill in turn.
    switch (id) {
        case Destination::ID_:
            destination_ = kivpNewMember<Destination>(CLAZZ, __LINE__);
            destination_->s_recv(filter);
            return destination_->getNextMessageBody();
        case Source::ID_:
            source_ = kivpNewMember<Source>(CLAZZ, __LINE__);
            source_->s_recv(filter);
            return source_->getNextMessageBody();
        case NoApplicationIO::ID_:
            noAppIO_ = kivpNewMember<NoApplicationIO>(CLAZZ, __LINE__, false);
            noAppIO_->s_recv(filter);
            return noAppIO_->getNextMessageBody();
        case ChallengeResponse::ID_:
            challengeResponse_ = kivpNewMember<ChallengeResponse>(CLAZZ, __LINE__);
            challengeResponse_->s_recv(filter);
            return challengeResponse_->getNextMessageBody();
        case BlockCipher::ID_:
            blockCipher_ = kivpNewMember<BlockCipher>(CLAZZ, __LINE__);
            blockCipher_->s_recv(filter);
            return blockCipher_->getNextMessageBody();
        case Compressor::ID_:
            compressor_ = kivpNewMember<Compressor>(CLAZZ, __LINE__);
            compressor_->s_recv(filter);
            return compressor_->getNextMessageBody();
        case MessageDigest::ID_:
            messageDigest_ = kivpNewMember<MessageDigest>(CLAZZ, __LINE__);
            messageDigest_->s_recv(filter);
            return messageDigest_->getNextMessageBody();
        case KeyExchangeResponse::ID_: {
            std::unique_ptr<KeyExchangeResponse>* place = nullptr;
            if (!keyExchange_) {
                place = &keyExchange_;
            } else if (!keyExchange2nd_) {
                place = &keyExchange2nd_;
            } else {
                _LUZOLogInfo(CLAZZ, 0, __LINE__, "A third key exchange response on HelloMessage.");
                throw KivpMessageException(CLAZZ, __LINE__, "Unexpected key exchange response.");
            }
            *place = kivpNewMember<KeyExchangeResponse>(CLAZZ, __LINE__);
            (*place)->s_recv(filter);
            return (*place)->getNextMessageBody();
        }
        case KivpStructAbortExtensionBody::ID_: {
            KivpStructAbortExtensionBody* abort = _renew_abort(CLAZZ);
            abort->s_recv(filter);
            return abort->getNextMessageBody();
        }
        case ProtocolVersion::ID_:
            protocolVersion_ = kivpNewMember<ProtocolVersion>(CLAZZ, __LINE__);
            protocolVersion_->s_recv(filter);
            return protocolVersion_->getNextMessageBody();
        case _struct::body::KivpStructApplicationAttributeExtensionBody::ID_:
            attributes_ = kivpNewMember<ApplicationAttributes>(CLAZZ, __LINE__);
            attributes_->s_recv(filter);
            return attributes_->getNextMessageBody();
        case SecondaryChannelRequest::ID_:
            secondaryChannel_ = kivpNewMember<SecondaryChannelRequest>(CLAZZ, __LINE__);
            secondaryChannel_->s_recv(filter);
            return secondaryChannel_->getNextMessageBody();
        default:
            _LUZOLogInfo(CLAZZ, 0, __LINE__, "Unknown next message body on HelloMessage (%u).",
                         static_cast<unsigned>(id));
            throw KivpMessageException(CLAZZ, __LINE__, "Unknown next message body on HelloMessage.");
    }
}

void KivpHelloMessage::s_recv(filter::KivpMessageIOFilter* filter) {
    filter->msg_payload_start(this);
    uint8_t fixed[FIXED_LENGTH_];
    const size_t got = filter->s_recv(fixed, sizeof(fixed), 0, false);
    if (got < sizeof(fixed)) {
        _LUZOLogInfo(CLAZZ, 0, __LINE__, "Unexpected end of stream (%zu < %u).", got, FIXED_LENGTH_);
        throw ::_kiv::transport::io::KivtIOException(CLAZZ, __LINE__);
    }
    _struct::KivpWireCursor cursor(fixed, sizeof(fixed));
    firstBodyId_ = cursor.get8();
    flags_ = cursor.get8();
    cursor.get8();
    applicationType_ = cursor.get8();
    const uint16_t modes = cursor.get16();
    modeCopy_ = static_cast<uint8_t>((modes >> 10) & MODE_COPY_MASK_);
    modeOverwrite_ = static_cast<uint8_t>((modes >> 4) & MODE_OVERWRITE_MASK_);
    modeFaultAction_ = static_cast<uint8_t>(modes & MODE_FAULT_ACTION_MASK_);
    cursor.get16();
    options_ = cursor.get32();
    try {
        properties_.s_recv(filter);
        encodings_.s_recv(filter);
        uint8_t id = firstBodyId_;
        while (id != 0) {
            id = _recv_ext(id, filter);
        }
    } catch (const KivpStructException& e) {
        throw KivpMessageException(CLAZZ, __LINE__, &e);
    }
    filter->msg_payload_end();
    _log(__LINE__);
}

void KivpHelloMessage::_log(int line) const {
    _LUZOVLogDebug(CLAZZ, 0, line, "[%02x][%02x][%02x][%02x][%02x][%02x][%08x][%p]", firstBodyId_, flags_,
                   applicationType_, modeCopy_, modeOverwrite_, modeFaultAction_, options_,
                   static_cast<const void*>(attributes_.get()));
}

}  // namespace _kiv::proto::msg
