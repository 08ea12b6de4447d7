#include <cstdint>
#include <memory>
#include <string>

#include "driver/_session/kivd_session_negotiation_intercepter.h"
#include "foundation/rt/exceptions.h"
#include "node/kivn_end_point_utility.h"
#include "protocol/session/kivn_exception.h"
#include "protocol/session/kivp_session_properties.h"
#include "protocol/session/records/kivn_handlers.h"
#include "protocol/session/records/kivn_initiator_properties.h"
#include "runtime/kiv_text.h"

namespace _kiv::node {

using ::_kiv::driver::_session::KivdSessionNegotiationIntercepter;
using ::_kiv::proto::KivpSessionProperties;

void KivnEndPointUtility::loadApplicationAttributes(KivpSessionProperties& session, KivnProperties& node) {
    if (!node.getApplicationName().empty()) {
        session.getApplicationAttributes()->setApplicationName(node.getApplicationName());
    }
}

void KivnEndPointUtility::loadEnvironmentVariableModifiers(KivpSessionProperties& session,
                                                           KivnInitiatorProperties& node) {
    ::_kiv::proto::KivpEnvironmentVariableModifierSet* set = session.getEnvironmentVariableModifierSet();
    set->init(false);
    node.resetEnvironmentVariableModifierIterator();
    while (node.hasNextEnvironmentVariableModifier()) {
        uint8_t command = 0;
        bool overwrite = false;
        std::string name;
        std::string value;
        node.nextEnvironmentVariableModifier(command, overwrite, name, value);
        set->add(command, overwrite, name, value, 0);
    }
    set->fix();
}

void KivnEndPointUtility::loadUNCAuthenticationRequests(KivpSessionProperties& session,
                                                        KivnInitiatorProperties& node) {
    node.resetUNCAuthenticationRequestIterator();
    while (node.hasNextUNCAuthenticationRequest()) {
        std::string path;
        std::string username;
        std::string password;
        uint32_t flags = 0;
        node.nextUNCAuthenticationRequest(path, username, password, flags);
        try {
            session.getUNCAuthenticationRequests()->add(path, username, password, flags);
        } catch (...) {
            ::_kiv::_rt::tsclear(password);
            throw;
        }
        ::_kiv::_rt::tsclear(password);
    }
}

KivpSessionProperties* KivnEndPointUtility::createSessionProperties(uint8_t operationType, bool /*initiator*/,
                                                                   KivnInitiatorProperties& node,
                                                                   KivnHandlers* handlers) {
    std::unique_ptr<KivpSessionProperties> session(KivpSessionProperties::createInstance(
        operationType, handlers != nullptr ? handlers->getUsernameInputEventHandler() : nullptr,
        handlers != nullptr ? handlers->getPassphraseInputEventHandler() : nullptr, node));
    try {
        loadApplicationAttributes(*session, node);
        loadEnvironmentVariableModifiers(*session, node);
        session->setUNCAuthentication(node.getUNCAuthentication());
        loadUNCAuthenticationRequests(*session, node);

        session->setBufferSizeToNotify(node.getBufferSize());
        session->setRecordApplicationStatisticsSecurityEx(node.isStatisticsLogApplicationSecurityEx());
        session->setRequireServerCertSecurity(node.isRequireServerCertSecurity());
        session->setRejectFallbackServerCertSecurity(node.isRejectFallbackServerCertSecurity());
        session->setIgnoreCertCNInvalid(node.isIgnoreCertCNInvalid());
        session->setIgnoreCertDateAndTimeInvalid(node.isIgnoreCertDateAndTimeInvalid());
        session->setIgnoreUnknownCA(node.isIgnoreUnknownCA());
        session->setIgnoreRevocation(node.isIgnoreRevocation());
        session->setOCSPRevocationEnabled(node.isOCSPRevocationEnabled());
        session->setStrictHostKeyChecking(node.getStrictHostKeyChecking());
        session->setLocalPasswordAuthentication(node.isLocalPasswordAuthentication());
        session->setPamAuthentication(node.isPamAuthentication());
        session->setWinLogonUserAuthentication(node.isWinLogonUserAuthentication());
        session->setPubKeyAuthentication(node.isPubKeyAuthentication());
        session->setPubKeyAuthenticationPrior(node.isPubKeyAuthenticationPrior());
        session->setLocalHashedAccessAuthentication(node.getLocalHashedAccessAuthentication());
        session->setNumberOfPasswordPrompts(node.getNumberOfPasswordPrompts());

        for (size_t i = 0; i < node.getNumberOfCharacterTransferEncodings(); ++i) {
            session->addCharacterTransferEncoding(
                KivdSessionNegotiationIntercepter::toCodePageOnTransport(node.getCharacterTransferEncoding(i)));
        }
        for (size_t i = 0; i < node.getNumberOfDigestMethod(); ++i) {
            session->addMessageDigestAlgorithm(
                KivdSessionNegotiationIntercepter::toMessageDigestAlgorithmOnTransport(node.getDigestMethod(i)));
        }
        if (node.isCompress()) {
            const uint16_t level =
                KivdSessionNegotiationIntercepter::configuredDeflateLevelOnTransport(node.getCompressLevel());
            session->setCompressorAlgorithmToNotify(KivdSessionNegotiationIntercepter::toDeflateAlgorithmOnTransport());
            session->addCompressorLevelToNotify(level);
            if (node.isCompressHeader()) {
                session->addCompressorFlagsToNotify(0x80);
            }
            if (node.isCompressContent()) {
                session->addCompressorFlagsToNotify(0x40);
            }
        }
        for (size_t i = 0; i < node.getNumberOfCryptMethod(); ++i) {
            session->addBlockCipherTransformation(
                KivdSessionNegotiationIntercepter::toCipherTransformationOnTransport(node.getCryptMethod(i)));
            if (i == 0) {
                session->setBlockCipherFlagsToNotify(0xC0);
                if (node.isDisableDataIntegrityChecking()) {
                    session->setBlockCipherFlagsExtensionToNotify(0x80);
                }
                session->setAcceptDataIntegrityCheckingOnRejection(node.isAcceptDataIntegrityCheckingOnRejection());
            }
        }
    } catch (const ::luzo::_rt::LuzoIllegalArgumentException& e) {
        throw KivnException(CLAZZ, __LINE__, &e);
    }
    return session.release();
}

}  // namespace _kiv::node
