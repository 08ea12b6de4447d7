// The texts of the application statistics row, the record an end point fills from its session,
// and the row of an operation that failed before it had an end point.

#include <unistd.h>

#include <cctype>
#include <ctime>
#include <string>

#include "driver/_session/kivd_session_negotiation_intercepter.h"
#include "foundation/log/luzo_log.h"
#include "foundation/rt/exceptions.h"
#include "node/kivn_end_point.h"
#include "node/kivn_end_point_utility.h"
#include "protocol/messages/filter/kivp_message_filter_utility.h"
#include "protocol/session/kivn_session.h"
#include "protocol/session/kivp_session_operation_handler.h"
#include "protocol/session/kivp_session_properties.h"
#include "protocol/session/kivp_session_thread_util.h"
#include "protocol/session/kivp_transport_statistics.h"
#include "protocol/session/records/kivn_initiator_properties.h"
#include "protocol/session/records/kivn_properties.h"
#include "runtime/util/kivu_statistics_recorder.h"
#include "transport/kivt_qwtp_util.h"
#include "transport/kivt_socket_util.h"
#include "transport/kivt_websocket_util.h"

namespace _kiv::node {

namespace lr = ::luzo::_rt;
using ::_kiv::driver::_session::KivdSessionNegotiationIntercepter;
using ::_kiv::proto::KivpProtocolChannelsEstablishedInfo;
using ::_kiv::proto::KivpSessionProperties;
using ::_kiv::proto::KivpSessionThreadUtil;
using ::_kiv::proto::msg::filter::KivpMessageFilterUtility;

namespace {

constexpr const char* CLAZZ = KivnEndPointUtility::CLAZZ;

KivpSessionProperties* propertiesOf(KivnSession* session) {
    return session != nullptr ? session->getProperties() : nullptr;
}

std::string lowerCase(const std::string& text) {
    std::string out = text;
    for (char& c : out) {
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return out;
}

}  // namespace

std::string KivnEndPointUtility::getUsername(KivnSession* session) {
    std::string text;
    KivpSessionProperties* properties = propertiesOf(session);
    if (properties == nullptr) {
        return text;
    }
    try {
        text = properties->getUsername();
        if (text.empty()) {
            text = properties->getHashphrase().empty() ? "anonymous" : "access-hash";
        }
        if (!properties->getAuthModuleName().empty()) {
            text += " [" + properties->getAuthModuleName() + "]";
        }
    } catch (const lr::LuzoException& e) {
        KivpSessionThreadUtil::logCaught(CLAZZ, __LINE__, e, "Retrieving a user name was failed.  ");
    }
    return text;
}

std::string KivnEndPointUtility::getTransportCharEncodingName(KivnSession* session) {
    KivpSessionProperties* properties = propertiesOf(session);
    if (properties == nullptr) {
        return std::string();
    }
    const uint16_t codePage = properties->getCharacterTransferEncoding();
    try {
        return KivdSessionNegotiationIntercepter::toCodePageOnPresentation(codePage);
    } catch (const lr::LuzoException& e) {
        _LUZOLogInfo(CLAZZ, 0, __LINE__, "Detecting a transport character encoding configured was failed (%u). %s",
                     static_cast<unsigned>(codePage), e.getMessages().c_str());
        return "Unknown";
    }
}

std::string KivnEndPointUtility::getCipherName(KivnSession* session) {
    KivpSessionProperties* properties = propertiesOf(session);
    if (properties == nullptr) {
        return std::string();
    }
    const uint8_t cipher = properties->getBlockCipherTransformation();
    try {
        return KivpMessageFilterUtility::toLuzoCipherTransformation(cipher);
    } catch (const lr::LuzoIllegalArgumentException&) {
        return "None";
    } catch (const lr::LuzoException& e) {
        _LUZOLogInfo(CLAZZ, 0, __LINE__, "Detecting a encryption method configured was failed (%u). %s",
                     static_cast<unsigned>(cipher), e.getMessages().c_str());
        return "Unknown";
    }
}

std::string KivnEndPointUtility::getMessageDigestName(KivnSession* session, bool chunkDigest, bool fileDigest) {
    KivpSessionProperties* properties = propertiesOf(session);
    if (properties == nullptr) {
        return std::string();
    }
    const uint8_t digest = properties->getMessageDigestAlgorithm();
    std::string name;
    try {
        name = KivdSessionNegotiationIntercepter::toMessageDigestAlgorithmOnPresentation(digest);
    } catch (const lr::LuzoException& e) {
        _LUZOLogInfo(CLAZZ, 0, __LINE__, "Detecting a digest method configured was failed (%u). %s",
                     static_cast<unsigned>(digest), e.getMessages().c_str());
        return "Unknown";
    }
    if (lowerCase(name) == "none") {
        name = "None";
    }
    std::string suffix;
    auto part = [&suffix](const char* text) {
        suffix += suffix.empty() ? " [" : " ";
        suffix += text;
    };
    const bool security = session->isUsingSecurity(true);
    if (security) part("MAC");
    if (chunkDigest) part("Chunk");
    if (fileDigest) part("File");
    if (properties->isRecordApplicationStatisticsSecurityEx()) {
        try {
            const unsigned bits = KivpMessageFilterUtility::toLuzoCipherKeyLength(
                                      properties->getBlockCipherTransformation()) * 8U;
            std::string cipher = suffix.empty() ? " [B" : " / B";
            cipher += "128 K" + std::to_string(bits);
            if (security) {
                cipher += " " + session->getMacAlgorithm();
            }
            suffix += cipher;
        } catch (const lr::LuzoIllegalArgumentException&) {
        } catch (const lr::LuzoIllegalStateException&) {
        }
    }
    if (!suffix.empty()) {
        suffix += "]";
    }
    return name + suffix;
}

std::string KivnEndPointUtility::getCompressionSpec(KivnSession* session) {
    KivpSessionProperties* properties = propertiesOf(session);
    if (properties == nullptr) {
        return std::string();
    }
    const uint8_t algorithm = properties->getCompressorAlgorithm();
    const uint16_t level = properties->getCompressorLevel();
    const bool header = properties->isHeaderMessageCompression();
    const bool content = properties->isContentMessageCompression();
    if (algorithm == 0 || (!header && !content)) {
        return "None";
    }
    try {
        const int8_t presentation = KivdSessionNegotiationIntercepter::toDeflateLevelOnPresentation(level);
        std::string text = (static_cast<uint8_t>(presentation) & 0x80) != 0 ? "Default" : std::to_string(presentation);
        text += " [";
        if (header) text += "Header";
        if (header && content) text += " ";
        if (content) text += "Content";
        return text + "]";
    } catch (const lr::LuzoException& e) {
        _LUZOLogInfo(CLAZZ, 0, __LINE__,
                     "Detecting a compression specification configured was failed (%u, %u, %d, %d). %s",
                     static_cast<unsigned>(algorithm), static_cast<unsigned>(level), header ? 1 : 0, content ? 1 : 0,
                     e.getMessages().c_str());
        return "Unknown";
    }
}

std::string KivnEndPointUtility::queryChannelsProto(KivpProtocolChannelsEstablishedInfo& tcp,
                                                    KivpProtocolChannelsEstablishedInfo& qwtp,
                                                    KivpProtocolChannelsEstablishedInfo& webSocket) {
    KivpProtocolChannelsEstablishedInfo* groups[] = {&tcp, &qwtp, &webSocket};
    auto described = [](KivpProtocolChannelsEstablishedInfo& group) {
        std::string text = group.getProtoDescription();
        if (group.getNumberOfConnections() >= 2) {
            text += "(" + std::to_string(group.getNumberOfConnections()) + ")";
        }
        return text;
    };
    std::string proto;
    bool primaryFound = false;
    for (KivpProtocolChannelsEstablishedInfo* group : groups) {
        if (group->isPrimary()) {
            proto = described(*group);
            primaryFound = true;
            break;
        }
    }
    if (!primaryFound) {
        throw lr::LuzoIllegalStateException(CLAZZ, __LINE__);
    }
    for (KivpProtocolChannelsEstablishedInfo* group : groups) {
        if (!group->isPrimary() && group->getNumberOfConnections() > 0) {
            proto += "/" + described(*group);
        }
    }
    return proto;
}

void KivnEndPointUtility::queryCallbackScriptParameters(KivnSession* session,
                                                        ::_kiv::proto::KivpSessionOperationHandler* operationHandler,
                                                        std::string& scriptPath, std::string& parametersPath,
                                                        std::string& outputPath, bool& homeIsolation,
                                                        bool& homeIsolationLogical, bool& noSymbolicLink) {
    KivpSessionProperties* properties = propertiesOf(session);
    if (properties == nullptr || operationHandler == nullptr) {
        return;
    }
    try {
        if (!properties->isUsingCallbackScript()) {
            return;
        }
        scriptPath = properties->getCallbackScriptPath();
        parametersPath = operationHandler->getCallbackScriptParametersSavedPath();
        outputPath = operationHandler->getCallbackScriptOutputSavedPath();
        homeIsolation = properties->getCallbackScriptHomeIsolation();
        homeIsolationLogical = properties->getCallbackScriptHomeIsolationLogical();
        noSymbolicLink = properties->getCallbackScriptNoSymbolicLink();
    } catch (const lr::LuzoException& e) {
        KivpSessionThreadUtil::logCaught(CLAZZ, __LINE__, e, nullptr);
    }
}

void KivnEndPointUtility::recordApplicationStatistics(const KivnInitiatorProperties& node, uint16_t reason) {
    const std::string transport = lowerCase(node.getTransportProto());
    std::string protocolName;
    if (transport == KivnInitiatorProperties::TRANSPORT_SOCK_) {
        protocolName = ::_kiv::transport::KivtSocketUtil::_get_protoname();
    } else if (transport == KivnInitiatorProperties::TRANSPORT_QWTP_) {
        protocolName = ::_kiv::transport::KivtQwtpUtil::_get_protoname();
    } else if (transport == KivnInitiatorProperties::TRANSPORT_WS_) {
        protocolName = ::_kiv::transport::KivtWebSocketUtil::_get_protoname(!node.isWebSocketNoSecure());
    }
    const std::string remote = node.getHost() + ":" + std::to_string(node.getPort());
    recordApplicationStatistics(node, reason, protocolName, std::string(), remote, true);
}

void KivnEndPointUtility::recordApplicationStatistics(const KivnProperties& node, uint16_t reason,
                                                      const std::string& protocolName, const std::string& local,
                                                      const std::string& remote, bool hostOnly) {
    try {
        const time_t now = ::time(nullptr);
        struct tm start {};
        struct tm end {};
        if (now == static_cast<time_t>(-1) || localtime_r(&now, &start) == nullptr ||
            localtime_r(&now, &end) == nullptr) {
            return;
        }
        ::_kiv::util::KivuStatisticsRecorderDefaultParameters parameters(node.getStatisticsLogPath());
        ::_kiv::util::KivuStatisticsRecorderDefaultParameters::loadRecordingProperties(parameters, node);
        if (!parameters.isRecordApplicationStatistics()) {
            return;
        }
        std::string remoteHost = remote;
        if (hostOnly) {
            const size_t colon = remoteHost.rfind(':');
            if (colon != std::string::npos) {
                remoteHost.erase(colon);
            }
        }
        KivnEndPoint::recordApplicationStatistics(parameters, "-", &start, &end, 0, reason, remoteHost, "-", 0, 0, 0,
                                                  0, 0, 0, "-", "-", "-", protocolName, local, remote,
                                                  static_cast<int>(::getpid()), true);
    } catch (const lr::LuzoException& e) {
        KivpSessionThreadUtil::logCaught(CLAZZ, __LINE__, e, nullptr);
    }
}

void KivnEndPoint::_generateApplicationStatistics(KivnSession* session,
                                                  ::_kiv::proto::KivpSessionOperationHandler* handler, bool server,
                                                  bool dataChunkIntegrity, bool fileIntegrity,
                                                  const std::string& operationName, const struct tm* start,
                                                  const struct tm* end, int64_t elapsed, uint16_t exitCode,
                                                  uint64_t totalBytes, uint64_t payloadBytes, uint64_t files,
                                                  uint64_t directories, int pid, bool noCallbackParameters) {
    if (session == nullptr) {
        return;
    }
    const std::string user = KivnEndPointUtility::getUsername(session);
    const std::string encoding = KivnEndPointUtility::getTransportCharEncodingName(session);
    const std::string security = KivnEndPointUtility::getCipherName(session) + " " +
                                 KivnEndPointUtility::getMessageDigestName(session, dataChunkIntegrity, fileIntegrity);
    const std::string compression = KivnEndPointUtility::getCompressionSpec(session);
    uint8_t versionNumber = 0;
    uint8_t versionRevision = 0;
    session->queryProtocolVersion(versionNumber, versionRevision);
    std::string proto;
    std::string local;
    std::string foreign;
    session->queryTransportEndPointDescription(proto, local, foreign);
    if (session->getNumberOfChannelsEstablished() >= 2) {
        KivpProtocolChannelsEstablishedInfo tcp;
        KivpProtocolChannelsEstablishedInfo qwtp;
        KivpProtocolChannelsEstablishedInfo webSocket;
        session->queryChannelsEstablished(tcp, qwtp, webSocket);
        proto = KivnEndPointUtility::queryChannelsProto(tcp, qwtp, webSocket);
    }
    KivpSessionProperties* properties = session->getProperties();
    std::string remoteHost = server || properties == nullptr ? foreign : properties->getRemoteHostname();
    ::_kiv::proto::KivpApplicationAttributes* peer =
        properties != nullptr ? properties->getCounterApplicationAttributes() : nullptr;
    if (peer != nullptr && peer->hasApplicationName() && !peer->getApplicationName().empty()) {
        remoteHost += " [" + peer->getApplicationName() + "]";
    }
    _getApplicationStatistics().update(start, end, elapsed, operationName, exitCode, remoteHost, user, totalBytes,
                                       payloadBytes, files, directories, encoding, security, compression, proto, local,
                                       foreign, pid, false, versionNumber, versionRevision);
    if (noCallbackParameters) {
        return;
    }
    std::string scriptPath;
    std::string parametersPath;
    std::string outputPath;
    bool homeIsolation = false;
    bool homeIsolationLogical = false;
    bool noSymbolicLink = false;
    KivnEndPointUtility::queryCallbackScriptParameters(session, handler, scriptPath, parametersPath, outputPath,
                                                       homeIsolation, homeIsolationLogical, noSymbolicLink);
    _getCallbackParameters().update(scriptPath, homeIsolation, homeIsolationLogical, noSymbolicLink, exitCode, start,
                                    end, foreign, user, operationName, parametersPath, outputPath);
}

}  // namespace _kiv::node
