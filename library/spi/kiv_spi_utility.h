#pragma once

#include <cstdint>
#include <string>

#include "foundation/rt/exceptions.h"

namespace _kiv::node {
class KivnException;
class KivnInitiatorProperties;
class KivnPoint;
}  // namespace _kiv::node
namespace kiv {
class KivLogRollingConfiguration;
class KivRecordContext;
}  // namespace kiv
namespace kiv::command {
class KivCommandProperties;
}

namespace kiv::_spi {

class KivRecordContextImpl;

// What every service provider shares: reasons of failed points and their texts, the one
// reason-to-exit-code table, method names, side descriptions and the record of a run.
class KivSpiUtility {
public:
    static constexpr const char* CLAZZ = "kiv::_spi::KivSpiUtility";

    virtual ~KivSpiUtility() = default;

    // The reason of a protocol or driver cause, or reason::SETUP_FAILURE; logs either.
    static uint16_t toReason(const ::_kiv::node::KivnException& exception);
    // The point's own reason; a point without one is aborted with the fallback.
    static uint16_t toReason(::_kiv::node::KivnPoint* point, uint16_t fallback);
    static void logReason(uint16_t reason);
    static void logReason(uint16_t reason, const ::_kiv::node::KivnException& exception);
    static uint8_t toExitCode(uint16_t reason);
    static bool isIOErrorReason(uint16_t reason);
    static const char* toCryptMethod(int number);
    static const char* toDigestMethod(int number);
    // "host:port[:path]" for a remote side, the path alone for a local one.
    static std::string getPathDescription(const std::string& host, uint16_t port, const std::string& path);

    static void ensureRecordContext(::kiv::KivRecordContext* context, const std::string& statisticsLogPath,
                                    bool statApplication, bool statTransport, uint32_t amountOfCache,
                                    bool outputLogging, const std::string& outputLoggingPath, bool withTimestamp,
                                    KivRecordContextImpl** inUse, KivRecordContextImpl** own);
    static void setupRecordContext(KivRecordContextImpl* context, ::_kiv::node::KivnInitiatorProperties& node);
    // Writes "EXIT %u REASON %04X"; never raises.
    static void recordOnFinished(KivRecordContextImpl* context, uint16_t reason, uint8_t exitCode) noexcept;
    static void setupRollingConfiguration(const ::kiv::KivLogRollingConfiguration& application,
                                          const ::kiv::KivLogRollingConfiguration& transport,
                                          ::_kiv::node::KivnInitiatorProperties& node);
    static void setupEnvironmentVariableModifiers(const ::kiv::command::KivCommandProperties& properties,
                                                  ::_kiv::node::KivnInitiatorProperties& node);
    static void setupUNCAuthenticationRequests(const ::kiv::command::KivCommandProperties& properties,
                                               ::_kiv::node::KivnInitiatorProperties& node);
    static void setupPrivateKeyFiles(const ::kiv::command::KivCommandProperties& properties,
                                     ::_kiv::node::KivnInitiatorProperties& node);

    // INFO with the chained messages, or DEBUG with the whole text when the threshold allows it.
    static void logException(const char* clazz, int line, const char* format,
                             const ::luzo::_rt::LuzoException& e) noexcept;

private:
    static std::string _determineOutputPath(KivRecordContextImpl* context);
};

}  // namespace kiv::_spi
