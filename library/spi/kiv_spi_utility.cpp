#include "library/spi/kiv_spi_utility.h"

#include <typeinfo>

#include "driver/_session/kivd_session_negotiation_intercepter.h"
#include "foundation/io/io_exceptions.h"
#include "foundation/log/luzo_log.h"
#include "foundation/log/luzo_output_log.h"
#include "foundation/rt/reasons.h"
#include "library/command/kiv_command_properties.h"
#include "library/kiv_log_rolling_configuration.h"
#include "library/spi/kiv_record_context.h"
#include "node/kivn_point.h"
#include "protocol/messages/kivp_exception.h"
#include "protocol/session/kivn_exception.h"
#include "protocol/session/records/kivd_exception.h"
#include "protocol/session/records/kivn_initiator_properties.h"
#include "runtime/kiv_file.h"
#include "runtime/kiv_text.h"
#include "runtime/log/kiv_log.h"

namespace kiv::_spi {

namespace {

using Intercepter = ::_kiv::driver::_session::KivdSessionNegotiationIntercepter;

const char* reasonText(uint16_t reason) {
    const ::_kiv::reason::Row* row = ::_kiv::reason::rowOf(reason);
    return row != nullptr ? row->logText : nullptr;
}

const char* const CRYPT_METHODS[] = {
    Intercepter::CRPTM_PLAIN_,           Intercepter::CRPTM_AES256_CBC_,       Intercepter::CRPTM_AES128_CBC_,
    Intercepter::CRPTM_AES192_CBC_,      Intercepter::CRPTM_AES256_CBC_VMAC_,  Intercepter::CRPTM_AES128_CBC_VMAC_,
    Intercepter::CRPTM_AES192_CBC_VMAC_, Intercepter::CRPTM_AES256_CBC_VMAC64_, Intercepter::CRPTM_AES128_CBC_VMAC64_,
    Intercepter::CRPTM_AES192_CBC_VMAC64_, Intercepter::CRPTM_AES256_CTR_HMAC_, Intercepter::CRPTM_AES128_CTR_HMAC_,
    Intercepter::CRPTM_AES192_CTR_HMAC_, Intercepter::CRPTM_AES256_CTR_VMAC_,  Intercepter::CRPTM_AES128_CTR_VMAC_,
    Intercepter::CRPTM_AES192_CTR_VMAC_, Intercepter::CRPTM_AES256_CTR_VMAC64_, Intercepter::CRPTM_AES128_CTR_VMAC64_,
    Intercepter::CRPTM_AES192_CTR_VMAC64_, Intercepter::CRPTM_AES256_GCM_,    Intercepter::CRPTM_AES128_GCM_,
    Intercepter::CRPTM_AES192_GCM_,
};

const char* const DIGEST_METHODS[] = {
    Intercepter::DIGM_NONE_,   Intercepter::DIGM_SHA256_, Intercepter::DIGM_SHA160_, Intercepter::DIGM_SHA512_,
    Intercepter::DIGM_SHA384_, Intercepter::DIGM_SHA224_, Intercepter::DIGM_MD5_,    Intercepter::DIGM_MM32_,
    Intercepter::DIGM_MM128_,  Intercepter::DIGM_XXH3_,   Intercepter::DIGM_XXH128_, Intercepter::DIGM_XXH64_,
    Intercepter::DIGM_XXH32_,
};

bool debugLogging() { return LUZOLogGetLevel() <= LUZO_LOG_LEVEL_DEBUG; }

}  // namespace

void KivSpiUtility::logException(const char* clazz, int line, const char* format,
                                 const ::luzo::_rt::LuzoException& e) noexcept {
    if (debugLogging()) {
        _LUZOLogDebug(clazz, 0, line, format, e.what());
    } else {
        _LUZOLogInfo(clazz, 0, line, format, e.getMessages().c_str());
    }
}

uint16_t KivSpiUtility::toReason(const ::_kiv::node::KivnException& exception) {
    if (exception.hasCause()) {
        const ::luzo::_rt::LuzoException& cause = exception.getCause();
        uint16_t reason = 0;
        if (typeid(cause) == typeid(::_kiv::proto::KivpException)) {
            reason = static_cast<const ::_kiv::proto::KivpException&>(cause).getReason();
        } else if (typeid(cause) == typeid(::_kiv::driver::KivdException)) {
            reason = static_cast<const ::_kiv::driver::KivdException&>(cause).getReason();
        }
        if (reason != 0) {
            logReason(reason, exception);
            return reason;
        }
    }
    logException(CLAZZ, __LINE__, "Building a point was failed. %s", exception);
    return ::_kiv::reason::SETUP_FAILURE;
}

uint16_t KivSpiUtility::toReason(::_kiv::node::KivnPoint* point, uint16_t fallback) {
    if (point == nullptr) {
        return fallback;
    }
    const uint16_t reason = point->getExitCode();
    if (reason != 0) {
        return reason;
    }
    point->abort(fallback);
    return fallback;
}

void KivSpiUtility::logReason(uint16_t reason) {
    const char* text = reasonText(reason);
    if (text != nullptr) {
        _LUZOLogInfo(CLAZZ, 0, __LINE__, "%s", text);
    }
}

void KivSpiUtility::logReason(uint16_t reason, const ::_kiv::node::KivnException& exception) {
    const char* text = reasonText(reason);
    if (text == nullptr) {
        return;
    }
    const std::string format = std::string(text) + " %s";
    logException(CLAZZ, __LINE__, format.c_str(), exception);
}

uint8_t KivSpiUtility::toExitCode(uint16_t reason) { return ::_kiv::reason::exitCodeOf(reason); }

bool KivSpiUtility::isIOErrorReason(uint16_t reason) {
    return reason == ::_kiv::reason::CONNECTION_REFUSED || reason == ::_kiv::reason::NET_UNAVAIL;
}

const char* KivSpiUtility::toCryptMethod(int number) {
    if (number < 0 || static_cast<size_t>(number) >= sizeof(CRYPT_METHODS) / sizeof(CRYPT_METHODS[0])) {
        throw ::luzo::_rt::LuzoIllegalArgumentException(CLAZZ, __LINE__);
    }
    return CRYPT_METHODS[number];
}

const char* KivSpiUtility::toDigestMethod(int number) {
    if (number < 0 || static_cast<size_t>(number) >= sizeof(DIGEST_METHODS) / sizeof(DIGEST_METHODS[0])) {
        throw ::luzo::_rt::LuzoIllegalArgumentException(CLAZZ, __LINE__);
    }
    return DIGEST_METHODS[number];
}

std::string KivSpiUtility::getPathDescription(const std::string& host, uint16_t port, const std::string& path) {
    if (host.empty()) {
        return path;
    }
    std::string description = host + ":" + std::to_string(port);
    if (!path.empty()) {
        description += ":" + path;
    }
    return description;
}

void KivSpiUtility::ensureRecordContext(::kiv::KivRecordContext* context, const std::string& statisticsLogPath,
                                        bool statApplication, bool statTransport, uint32_t amountOfCache,
                                        bool outputLogging, const std::string& outputLoggingPath, bool withTimestamp,
                                        KivRecordContextImpl** inUse, KivRecordContextImpl** own) {
    if (inUse == nullptr || own == nullptr) {
        throw ::luzo::_rt::LuzoNullPointerException(CLAZZ, __LINE__);
    }
    if (context != nullptr) {
        if (typeid(*context) != typeid(KivRecordContextImpl)) {
            throw ::luzo::_rt::LuzoIllegalArgumentException(CLAZZ, __LINE__);
        }
        *inUse = static_cast<KivRecordContextImpl*>(context);
        return;
    }
    KivRecordContextImpl* made = KivRecordContextImpl::createInstanceSingleRun(
        statisticsLogPath, statApplication, statTransport, amountOfCache, outputLogging, outputLoggingPath,
        withTimestamp);
    *inUse = made;
    *own = made;
}

std::string KivSpiUtility::_determineOutputPath(KivRecordContextImpl* context) {
    if (context == nullptr) {
        throw ::luzo::_rt::LuzoNullPointerException(CLAZZ, __LINE__);
    }
    if (context->isOutputLoggingOn()) {
        return "";
    }
    if (!context->isMultiRun()) {
        return ".kiv.out";
    }
    const std::string name = context->getMultiRunIdentifier() + ".out";
    const std::string& directory = context->getRecordPath();
    if (directory.empty()) {
        return name;
    }
    std::unique_ptr<::_kiv::_rt::KivFile> dir(::_kiv::_rt::KivFile::createInstance(directory));
    if (!dir->exists(false)) {
        if (!dir->isAbsolute()) {
            dir.reset(::_kiv::_rt::KivFile::createInstance(dir->getAbsolutePath()));
        }
        if (!dir->mkdirs()) {
            throw ::luzo::io::LuzoIOException(CLAZZ, __LINE__,
                                              "Creating a parent directory for multi-running recording context was failed.");
        }
    }
    std::unique_ptr<::_kiv::_rt::KivFile> file(::_kiv::_rt::KivFile::createInstance(dir->getPath(), name));
    return file->getPath();
}

void KivSpiUtility::setupRecordContext(KivRecordContextImpl* context, ::_kiv::node::KivnInitiatorProperties& node) {
    if (context == nullptr) {
        throw ::luzo::_rt::LuzoNullPointerException(CLAZZ, __LINE__);
    }
    node.setMultiRun(context->isMultiRun());
    node.setMultiRunIdentifier(context->getMultiRunIdentifier());
    node.setStatisticsLogPath(context->getRecordPath());
    node.setStatisticsLogApplication(context->isStatApplicationOn());
    node.setStatisticsLogTransport(context->isStatTransportOn());
    node.setStatisticsLogTransportAmountOfCache(context->getStatTransportAmountOfCache());
    node.setOutputLogging(context->isOutputLoggingOn());

    const uint8_t timestamp = context->isOutputLoggingWithTimestamp() ? 1 : 0;
    const std::string path = _determineOutputPath(context);
    if (!path.empty() && context->isMultiRun()) {
        context->setupOutputLogHandler(path, context->isOutputLoggingWithTimestamp());
        node.setOutputLogHandler(context->getOutputLogHandler());
    } else if (!path.empty()) {
        KIVLogDisableOutput(path.c_str(), 1, nullptr, timestamp);
    } else if (!context->getOutputLoggingPath().empty()) {
        KIVLogDisableOutput(context->getOutputLoggingPath().c_str(), 1, nullptr, timestamp);
    } else {
        KIVLogEnableOutput(timestamp);
    }

    if (context->isMultiRun()) {
        std::string letters;
        if (context->isStatApplicationOn()) {
            letters += "A";
        }
        if (context->isStatTransportOn()) {
            letters += "T";
        }
        if (!context->isOutputLoggingOn()) {
            letters += "R";
        }
        _LUZOLog(CLAZZ, 0, __LINE__, "Recording on multi-running is configured (ID=%s, dir=%s, out=%s).",
                 context->getMultiRunIdentifier().c_str(), context->getRecordPath().c_str(), letters.c_str());
    }
}

void KivSpiUtility::recordOnFinished(KivRecordContextImpl* context, uint16_t reason, uint8_t exitCode) noexcept {
    if (context == nullptr) {
        logException(CLAZZ, __LINE__, "%s", ::luzo::_rt::LuzoNullPointerException(CLAZZ, __LINE__));
        return;
    }
    _LUZOOLog(context->getOutputLogHandler(), CLAZZ, 0, __LINE__, "EXIT %u REASON %04X", static_cast<unsigned>(exitCode),
              static_cast<unsigned>(reason));
    // The run's record is whole in its file once the run has ended, not only once the process has.
    KIVLogFlushOutput();
}

void KivSpiUtility::setupRollingConfiguration(const ::kiv::KivLogRollingConfiguration& application,
                                              const ::kiv::KivLogRollingConfiguration& transport,
                                              ::_kiv::node::KivnInitiatorProperties& node) {
    node.setStatisticsLogApplicationRolling(application.isInFileSize(), application.isInDatePattern(),
                                            application.getFileSize(), application.getFileSizeNumberOfBackups(),
                                            application.getDatePattern());
    node.setStatisticsLogTransportRolling(transport.isInFileSize(), transport.isInDatePattern(),
                                          transport.getFileSize(), transport.getFileSizeNumberOfBackups(),
                                          transport.getDatePattern());
}

void KivSpiUtility::setupEnvironmentVariableModifiers(const ::kiv::command::KivCommandProperties& properties,
                                                      ::_kiv::node::KivnInitiatorProperties& node) {
    properties.resetEnvironmentVariableModifierIterator();
    while (properties.hasNextEnvironmentVariableModifier()) {
        uint8_t kind = 0;
        bool overwrite = false;
        std::string name;
        std::string value;
        properties.nextEnvironmentVariableModifier(kind, overwrite, name, value);
        node.addEnvironmentVariableModifier(kind, overwrite, name, value);
    }
}

void KivSpiUtility::setupUNCAuthenticationRequests(const ::kiv::command::KivCommandProperties& properties,
                                                   ::_kiv::node::KivnInitiatorProperties& node) {
    properties.resetUNCAuthenticationRequestIterator();
    while (properties.hasNextUNCAuthenticationRequest()) {
        std::string path;
        std::string username;
        std::string password;
        uint32_t flags = 0;
        properties.nextUNCAuthenticationRequest(path, username, password, flags);
        try {
            node.addUNCAuthenticationRequest(path, username, password, flags);
        } catch (...) {
            ::_kiv::_rt::tsclear(password);
            throw;
        }
        ::_kiv::_rt::tsclear(password);
    }
}

void KivSpiUtility::setupPrivateKeyFiles(const ::kiv::command::KivCommandProperties& properties,
                                         ::_kiv::node::KivnInitiatorProperties& node) {
    properties.resetPrivateKeyFileIterator();
    while (properties.hasNextPrivateKeyFile()) {
        node.addPrivateKeyFile(properties.nextPrivateKeyfile());
    }
}

}  // namespace kiv::_spi
