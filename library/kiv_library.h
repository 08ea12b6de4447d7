#pragma once

#include <cstdint>
#include <mutex>
#include <string>

namespace kiv {

class KivLogRollingConfiguration;
class KivRecordContext;

// The static face through which a program opens and closes the engine: init once, then counted
// start-ups, each balanced by a clean-up; the last clean-up tears the engine down.
class KivLibrary {
public:
    static constexpr const char* CLAZZ = "kiv::KivLibrary";

    static std::mutex MUTEX_;
    static bool INITIALIZED_;
    static int32_t START_UP_COUNT_;
    static KivLibrary* LIB_;

    static void init();
    // The output-log, investigation and application-log arguments have no effect here. Raises
    // LuzoIllegalStateException before init and LuzoStdException when the engine's libraries do
    // not start.
    static void startUp(uint32_t maxConcurrentThreads, uint32_t assignThreadUdpTransport, bool qwtpVerboseLog,
                        bool outputLogging, bool investigation, const std::string& applicationLogPath,
                        unsigned long groupBufferLimit, unsigned long userBufferLimit);
    // True when this call tore the engine down; an unbalanced call does nothing. Raises
    // LuzoIllegalStateException before init.
    static bool cleanUp();
    // Tells every live command to abort with reason (a failure value of foundation/rt/reasons.h,
    // such as reason::APPLICATION_ABORTED); nothing while the engine is not started. A command's
    // failure to abort is logged, not raised.
    static void abortTransactions(uint16_t reason);

    // A new context the caller owns and gives back through releaseRecordContext (which deletes it).
    static KivRecordContext* acquireRecordContext(bool multiRun, const std::string& recordDirectory,
                                                  const std::string& outputSwitch, const std::string& statisticsLogPath,
                                                  bool statApplication, bool statTransport, uint32_t amountOfCache,
                                                  bool outputLogging, const std::string& outputLoggingPath,
                                                  bool withTimestamp);
    static void releaseRecordContext(KivRecordContext* context);

    // Only reads the rolling configuration and the context; the caller keeps both.
    static void configureApplicationLogging(const std::string& path, int level, const KivLogRollingConfiguration* rolling,
                                            bool investigation, const KivRecordContext* context,
                                            bool throughOnApplicationLogging, bool setOnApplicationLogging);
    // Refuses a resume file that the default output record file would overwrite:
    // LuzoIllegalArgumentException for the conflict, LuzoRuntimeException when the paths cannot
    // be compared, LuzoIllegalStateException before init.
    static void validateDisableOutputLogging(bool outputLogging, const std::string& resumePath);
    static void enableOutputLogging();
    static void disableOutputLogging(const char* path, bool truncate, const char* secondPath);
    static void enableInvestigationLogging();
    static void disableInvestigationLogging();
    static void queryHostEncoding(std::string& name);
    static void setHostEncoding(const std::string& name);
    static void queryVersion(uint8_t& a, uint8_t& b, uint8_t& c, uint8_t& d);

    KivLibrary(const KivLibrary&) = delete;
    KivLibrary& operator=(const KivLibrary&) = delete;
    virtual ~KivLibrary() { _destruct(); }

private:
    KivLibrary() = default;

    static void _checkInitialized(int line);
    static std::string _absolute(const std::string& path);
    void _startUp(uint32_t maxConcurrentThreads, uint32_t assignThreadUdpTransport, bool qwtpVerboseLog,
                  unsigned long groupBufferLimit, unsigned long userBufferLimit);
    void _cleanUp();
    void _abortTransactions(uint16_t reason);
    void _destruct() {}
};

}  // namespace kiv
