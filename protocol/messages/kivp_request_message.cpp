#include "protocol/messages/kivp_request_message.h"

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
// Nineteen places in the chain; a walk longer than that has come back to a body sent already.
constexpr int MAX_BODIES_ = 19;
}  // namespace

KivpRequestMessage::KivpRequestMessage(KivpMessageHeader* header) : KivpMessage(header) {
    header_->setCommandType(CMD_);
}

KivpRequestMessage::~KivpRequestMessage() = default;

KivpRequestMessage* KivpRequestMessage::createInstance(bool sessionLayer) {
    std::unique_ptr<KivpMessageHeader> header(KivpMessageHeader::createInstance(sessionLayer));
    auto* message = new (std::nothrow) KivpRequestMessage(header.get());
    if (message == nullptr) {
        throw ::luzo::_rt::LuzoStdException(CLAZZ, __LINE__, std::bad_alloc());
    }
    header.release();
    return message;
}

KivpRequestMessage* KivpRequestMessage::createInstance(KivpMessageHeader* header) {
    if (header == nullptr) {
        throw ::luzo::_rt::LuzoNullPointerException(CLAZZ, __LINE__);
    }
    auto* message = new (std::nothrow) KivpRequestMessage(header);
    if (message == nullptr) {
        throw ::luzo::_rt::LuzoStdException(CLAZZ, __LINE__, std::bad_alloc());
    }
    return message;
}

KivpRequestMessage::OperationIndicator* KivpRequestMessage::_indicator() {
    return kivpEnsureMember(indicator_, CLAZZ, __LINE__);
}
KivpRequestMessage::Source* KivpRequestMessage::_source() { return kivpEnsureMember(source_, CLAZZ, __LINE__); }
KivpRequestMessage::ProtocolVersion* KivpRequestMessage::_protocolVersion() {
    return kivpEnsureMember(protocolVersion_, CLAZZ, __LINE__);
}
KivpRequestMessage::TextBlock* KivpRequestMessage::_textBlock() {
    return kivpEnsureMember(textBlock_, CLAZZ, __LINE__);
}
KivpRequestMessage::Mode* KivpRequestMessage::_mode() { return kivpEnsureMember(mode_, CLAZZ, __LINE__); }
KivpRequestMessage::Path* KivpRequestMessage::_path() { return kivpEnsureMember(path_, CLAZZ, __LINE__); }
KivpRequestMessage::Fin* KivpRequestMessage::_fin() { return kivpEnsureMember(fin_, CLAZZ, __LINE__); }
KivpRequestMessage::OperationOptions* KivpRequestMessage::_operationOptions() {
    return kivpEnsureMember(operationOptions_, CLAZZ, __LINE__);
}
KivpRequestMessage::X509Credentials* KivpRequestMessage::_credentials() {
    return kivpEnsureMember(credentials_, CLAZZ, __LINE__);
}
KivpRequestMessage::UNCRequests* KivpRequestMessage::_uncRequests() {
    return kivpEnsureMember(uncRequests_, CLAZZ, __LINE__);
}
KivpRequestMessage::UNCChallenge* KivpRequestMessage::_uncChallenge() {
    return kivpEnsureMember(uncChallenge_, CLAZZ, __LINE__);
}
KivpRequestMessage::ApplicationAttributes* KivpRequestMessage::_attributes() {
    return kivpEnsureMember(attributes_, CLAZZ, __LINE__);
}
KivpRequestMessage::ModuleControl* KivpRequestMessage::_moduleControl() {
    return kivpEnsureMember(moduleControl_, CLAZZ, __LINE__);
}
KivpRequestMessage::ExtraOptions* KivpRequestMessage::_xo_bundle_make() {
    return kivpEnsureMember(extraOptions_, CLAZZ, __LINE__);
}

void KivpRequestMessage::setChallengeResponse(bool preResponse, uint16_t responseLength, const void* response,
                                              uint16_t modifierLength, const void* modifier) {
    challengeResponse_.reset();
    challengeResponse_ = kivpNewMember<ChallengeResponse>(CLAZZ, __LINE__);
    challengeResponse_->setFlags(preResponse ? ChallengeResponse::FLAGS_PRE_RESP_ : ChallengeResponse::FLAGS_RESP_);
    if (responseLength != 0 && response != nullptr) {
        challengeResponse_->setResponse(responseLength, response);
    }
    if (modifierLength != 0 && modifier != nullptr) {
        challengeResponse_->setModifier(modifierLength, modifier);
    }
}

void KivpRequestMessage::queryChallengeResponseOptions(bool* preResponse) const noexcept {
    if (challengeResponse_ && preResponse != nullptr) {
        *preResponse = challengeResponse_->hasFlags(ChallengeResponse::FLAGS_PRE_RESP_);
    }
}

void KivpRequestMessage::setDestinationPath(uint16_t length, const void* bytes) {
    try {
        kivpEnsureMember(destination_, CLAZZ, __LINE__)->setPath(length, bytes);
    } catch (const KivpStructException& e) {
        throw KivpMessageException(CLAZZ, __LINE__, &e);
    }
}

void KivpRequestMessage::setDestinationListFlags(uint8_t bits) {
    try {
        kivpEnsureMember(destinationList_, CLAZZ, __LINE__)->setFlags(bits);
    } catch (const KivpStructException& e) {
        throw KivpMessageException(CLAZZ, __LINE__, &e);
    }
}

void KivpRequestMessage::addDestinationListPath(uint16_t length, const void* bytes) {
    try {
        kivpEnsureMember(destinationList_, CLAZZ, __LINE__)->addPath(length, bytes);
    } catch (const KivpStructException& e) {
        throw KivpMessageException(CLAZZ, __LINE__, &e);
    }
}

void KivpRequestMessage::addSourcePath(uint16_t length, const void* bytes) {
    try {
        _source()->addPath(length, bytes);
    } catch (const KivpStructException& e) {
        throw KivpMessageException(CLAZZ, __LINE__, &e);
    }
}

uint16_t KivpRequestMessage::getSourcePathLength(uint16_t index) const {
    if (!source_) {
        return 0;
    }
    try {
        return source_->getPathLength(index);
    } catch (const KivpStructException& e) {
        throw KivpMessageException(CLAZZ, __LINE__, &e);
    }
}

void KivpRequestMessage::setKeyExchange() { kivpEnsureMember(keyExchange_, CLAZZ, __LINE__); }

void KivpRequestMessage::fixUNCAuthenticationRequest() {
    if (!uncRequests_) {
        return;
    }
    uncRequests_->fix();
    lengthCache_ = 0;
    lengthCache_ = _length();
}

void KivpRequestMessage::fixApplicationAttribute() {
    if (!attributes_) {
        return;
    }
    attributes_->fix();
    lengthCache_ = 0;
    lengthCache_ = _length();
}

void KivpRequestMessage::_prepare_ext_chain() {
    firstBodyId_ = _struct::body::KivpStructExtensionBodyChain::link({
        {Destination::ID_, kivpChained(destination_)},
        {DestinationList::ID_, kivpChained(destinationList_)},
        {Source::ID_, kivpChained(source_)},
        {ChallengeResponse::ID_, kivpChained(challengeResponse_)},
        {X509Credentials::ID_, kivpChainedBundle(credentials_)},
        {KeyExchange::ID_, kivpChained(keyExchange_)},
        {KivpStructAbortExtensionBody::ID_, _get_abort()},
        {ProtocolVersion::ID_, kivpChained(protocolVersion_)},
        {TextBlock::ID_, kivpChained(textBlock_)},
        {OperationIndicator::ID_, kivpChained(indicator_)},
        {Mode::ID_, kivpChained(mode_)},
        {Path::ID_, kivpChained(path_)},
        {Fin::ID_, kivpChained(fin_)},
        {OperationOptions::ID_, kivpChained(operationOptions_)},
        {KivpStructApplicationAttributeExtensionBody::ID_, kivpChainedBundle(attributes_)},
        {KivpStructOperationExtraOptionsExtensionBody::ID_, kivpChainedBundle(extraOptions_)},
        {ModuleControl::ID_, kivpChained(moduleControl_)},
        {KivpStructUNCAuthenticationRequestExtensionBody::ID_, kivpChainedBundle(uncRequests_)},
        {UNCChallenge::ID_, kivpChained(uncChallenge_)},
    });
}

void KivpRequestMessage::_fix2send() {
    try {
        kivpFixMember(destination_);
        kivpFixMember(destinationList_);
        kivpFixMember(source_);
        kivpFixMember(challengeResponse_);
        kivpFixBundle(credentials_);
        kivpFixMember(keyExchange_);
        if (_get_abort() != nullptr) {
            _get_abort()->_fix2send();
        }
        kivpFixMember(protocolVersion_);
        kivpFixMember(textBlock_);
        kivpFixMember(indicator_);
        kivpFixMember(mode_);
        kivpFixMember(path_);
        kivpFixMember(fin_);
        kivpFixMember(operationOptions_);
        kivpFixBundle(attributes_);
        kivpFixBundle(extraOptions_);
        kivpFixMember(moduleControl_);
        kivpFixBundle(uncRequests_);
        kivpFixMember(uncChallenge_);
        _prepare_ext_chain();
    } catch (const KivpStructException& e) {
        throw KivpMessageException(CLAZZ, __LINE__, &e);
    }
    header_->_fix2send();
    lengthCache_ = 0;
    lengthCache_ = header_->_fix_length2send(_length());
}

uint32_t KivpRequestMessage::_length() {
    if (lengthCache_ != 0) {
        return lengthCache_;
    }
    uint64_t length = static_cast<uint64_t>(header_->_length()) + PAYLOAD_HEAD_LENGTH_;
    try {
        length += kivpMemberLength(destination_) + kivpMemberLength(destinationList_) + kivpMemberLength(source_) +
                  kivpMemberLength(challengeResponse_) + kivpBundleLength(credentials_) +
                  kivpMemberLength(keyExchange_) + kivpMemberLength(protocolVersion_) + kivpMemberLength(textBlock_) +
                  kivpMemberLength(indicator_) + kivpMemberLength(mode_) + kivpMemberLength(path_) +
                  kivpMemberLength(fin_) + kivpMemberLength(operationOptions_) + kivpBundleLength(attributes_) +
                  kivpBundleLength(extraOptions_) + kivpMemberLength(moduleControl_) + kivpBundleLength(uncRequests_) +
                  kivpMemberLength(uncChallenge_);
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

namespace {
template <class Member>
uint8_t sendMember(Member* member, filter::KivpMessageIOFilter* filter, const char* clazz, int32_t line) {
    if (member == nullptr) {
        // Only a change after the last _fix2send can make the chain name a missing member.
        throw KivpMessageException(clazz, line);
    }
    member->s_send(filter);
    return member->getNextMessageBody();
}

// Reads a member of that id afresh; one read earlier in the same request is replaced.
template <class Member>
uint8_t recvMember(std::unique_ptr<Member>& member, filter::KivpMessageIOFilter* filter, const char* clazz,
                   int32_t line) {
    member = kivpNewMember<Member>(clazz, line);
    member->s_recv(filter);
    return member->getNextMessageBody();
}
}  // namespace

uint8_t KivpRequestMessage::_send_ext(uint8_t id, filter::KivpMessageIOFilter* filter) {
    switch (id) {
        case Destination::ID_:
            return sendMember(destination_.get(), filter, CLAZZ, __LINE__);
        case DestinationList::ID_:
            return sendMember(destinationList_.get(), filter, CLAZZ, __LINE__);
        case Source::ID_:
            return sendMember(source_.get(), filter, CLAZZ, __LINE__);
        case ChallengeResponse::ID_:
            return sendMember(challengeResponse_.get(), filter, CLAZZ, __LINE__);
        case X509Credentials::ID_:
            return sendMember(credentials_.get(), filter, CLAZZ, __LINE__);
        case KeyExchange::ID_:
            return sendMember(keyExchange_.get(), filter, CLAZZ, __LINE__);
        case KivpStructAbortExtensionBody::ID_:
            return sendMember(_get_abort(), filter, CLAZZ, __LINE__);
        case ProtocolVersion::ID_:
            return sendMember(protocolVersion_.get(), filter, CLAZZ, __LINE__);
        case TextBlock::ID_:
            return sendMember(textBlock_.get(), filter, CLAZZ, __LINE__);
        case OperationIndicator::ID_:
            return sendMember(indicator_.get(), filter, CLAZZ, __LINE__);
        case Mode::ID_:
            return sendMember(mode_.get(), filter, CLAZZ, __LINE__);
        case Path::ID_:
            return sendMember(path_.get(), filter, CLAZZ, __LINE__);
        case Fin::ID_:
            return sendMember(fin_.get(), filter, CLAZZ, __LINE__);
        case OperationOptions::ID_:
            return sendMember(operationOptions_.get(), filter, CLAZZ, __LINE__);
        case KivpStructApplicationAttributeExtensionBody::ID_:
            return sendMember(attributes_.get(), filter, CLAZZ, __LINE__);
        case KivpStructOperationExtraOptionsExtensionBody::ID_:
            return sendMember(extraOptions_.get(), filter, CLAZZ, __LINE__);
        case ModuleControl::ID_:
            return sendMember(moduleControl_.get(), filter, CLAZZ, __LINE__);
        case KivpStructUNCAuthenticationRequestExtensionBody::ID_:
            return sendMember(uncRequests_.get(), filter, CLAZZ, __LINE__);
        case UNCChallenge::ID_:
            return sendMember(uncChallenge_.get(), filter, CLAZZ, __LINE__);
        default:
            throw KivpMessageException(CLAZZ, __LINE__);
    }
}

void KivpRequestMessage::s_send(filter::KivpMessageIOFilter* filter) {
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

uint8_t KivpRequestMessage::_recv_ext(uint8_t id, filter::KivpMessageIOFilter* filter) {
    switch (id) {
        case Destination::ID_:
            return recvMember(destination_, filter, CLAZZ, __LINE__);
        case DestinationList::ID_:
            return recvMember(destinationList_, filter, CLAZZ, __LINE__);
        case Source::ID_:
            return recvMember(source_, filter, CLAZZ, __LINE__);
        case ChallengeResponse::ID_:
            return recvMember(challengeResponse_, filter, CLAZZ, __LINE__);
        case X509Credentials::ID_:
            return recvMember(credentials_, filter, CLAZZ, __LINE__);
        case KeyExchange::ID_:
            return recvMember(keyExchange_, filter, CLAZZ, __LINE__);
        case KivpStructAbortExtensionBody::ID_: {
            KivpStructAbortExtensionBody* abort = _renew_abort(CLAZZ);
            abort->s_recv(filter);
            return abort->getNextMessageBody();
        }
        case ProtocolVersion::ID_:
            return recvMember(protocolVersion_, filter, CLAZZ, __LINE__);
        case TextBlock::ID_:
            return recvMember(textBlock_, filter, CLAZZ, __LINE__);
        case OperationIndicator::ID_:
            return recvMember(indicator_, filter, CLAZZ, __LINE__);
        case Mode::ID_:
            return recvMember(mode_, filter, CLAZZ, __LINE__);
        case Path::ID_:
            return recvMember(path_, filter, CLAZZ, __LINE__);
        case Fin::ID_:
            return recvMember(fin_, filter, CLAZZ, __LINE__);
        case OperationOptions::ID_:
            return recvMember(operationOptions_, filter, CLAZZ, __LINE__);
        case KivpStructApplicationAttributeExtensionBody::ID_:
            return recvMember(attributes_, filter, CLAZZ, __LINE__);
        case KivpStructOperationExtraOptionsExtensionBody::ID_:
            return recvMember(extraOptions_, filter, CLAZZ, __LINE__);
        case ModuleControl::ID_:
            return recvMember(moduleControl_, filter, CLAZZ, __LINE__);
        case KivpStructUNCAuthenticationRequestExtensionBody::ID_:
            return recvMember(uncRequests_, filter, CLAZZ, __LINE__);
        case UNCChallenge::ID_:
            return recvMember(uncChallenge_, filter, CLAZZ, __LINE__);
        default:
            _LUZOLogInfo(CLAZZ, 0, __LINE__, "Unknown next message body on RequestMessage (%u).",
                         static_cast<unsigned>(id));
            throw KivpMessageException(CLAZZ, __LINE__, "Unknown next message body on RequestMessage.");
    }
}

void KivpRequestMessage::s_recv(filter::KivpMessageIOFilter* filter) {
    kivpRecvFlaggedChain<PAYLOAD_HEAD_LENGTH_>(CLAZZ, filter, this, firstBodyId_, flags_,
                                               [this, filter](uint8_t id) { return _recv_ext(id, filter); });
    _log(__LINE__);
}

void KivpRequestMessage::_log(int line) const {
    _LUZOVLogDebug(CLAZZ, 0, line, "[%02x][%02x][%p][%p][%p][%p]", firstBodyId_, flags_,
                   static_cast<const void*>(credentials_.get()), static_cast<const void*>(attributes_.get()),
                   static_cast<const void*>(extraOptions_.get()), static_cast<const void*>(uncRequests_.get()));
}

}  // namespace _kiv::proto::msg
