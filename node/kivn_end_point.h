#pragma once

#include <sys/time.h>

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <mutex>
#include <string>

#include "node/kivn_application_statistics.h"
#include "node/kivn_point.h"
#include "protocol/session/kivp_registered_end_point.h"
#include "runtime/kiv_inter_process.h"

namespace _kiv::proto {
class KivpSessionIdentifier;
class KivpSessionOperationHandler;
}  // namespace _kiv::proto

namespace _kiv::transport {
class KivtTxCtrlEndPoint;
}  // namespace _kiv::transport

namespace _kiv::util {
class KivuStatisticsRecorderDefaultParameters;
}  // namespace _kiv::util

namespace _kiv::node {

class KivnSession;

// Base of every point that runs one operation against a peer over a session: the hooks after
// the operation (statistics row, callback script), a serving side's separation flags, and the
// exclusive/shared lock through which a session's end-point registry protects it.
class KivnEndPoint : public KivnPoint,
                     public ::_kiv::ipc::KivInterProcessSharedData,
                     public ::_kiv::proto::KivpRegisteredEndPoint {
public:
    static constexpr const char* CLAZZ = "_kiv::node::KivnEndPoint";

    // How long an exclusive registry lock waits for shared holders before it gives up.
    static constexpr long long REGISTRY_LOCK_WAIT_USEC_ = 30000000LL;

    // The point owns the initiator or responder it is given and deletes it with itself.
    explicit KivnEndPoint(::_kiv::transport::KivtClock clock = ::_kiv::transport::KivtTimeSourceClock);
    explicit KivnEndPoint(::_kiv::driver::KivdInitiator* initiator,
                          ::_kiv::transport::KivtClock clock = ::_kiv::transport::KivtTimeSourceClock);
    explicit KivnEndPoint(::_kiv::driver::KivdResponder* responder,
                          ::_kiv::transport::KivtClock clock = ::_kiv::transport::KivtTimeSourceClock);
    ~KivnEndPoint() override;

    void queryStatistics(KivnPointStatistics& statistics) override;

    virtual bool isInitiator() const { return _getInitiator() != nullptr; }
    virtual bool isResponder() const { return _getResponder() != nullptr; }
    virtual void notifyQwtpCongestionMode(const std::string& name) = 0;
    virtual void performPrivilegeSeparation() = 0;
    virtual void setupSessionAfterPrivilegeSeparation() = 0;
    virtual void performSessionNegotiationAfterPrivilegeSeparation() = 0;
    virtual void revertPrivilegeSeparation() = 0;
    virtual void createPerformProcessSeparation(int& result) = 0;
    // Both the point and the registry ask the type; one answer serves both.
    uint8_t getType() const override = 0;
    int getChildProcessID() override = 0;
    virtual void onProcessSeparationFinished() = 0;
    virtual void onProcessSeparationAborted() = 0;
    virtual void waitForProcessTerminated() = 0;
    virtual void unbindTransport() = 0;
    virtual void closeTransport() = 0;
    // The identifier of the end point's bonded session, null when it has none.
    ::_kiv::proto::KivpSessionIdentifier* getSessionIdentifier() override = 0;
    virtual void waitForTransportBoundOnSecondaryChannelCluster() = 0;
    // Hands a joining connection to the session's secondary channels with its proof (encrypted
    // block, MAC); false when no channel took it.
    bool bindTransportOnSecondaryChannels(::_kiv::transport::KivtTxCtrlEndPoint* endPoint, uint16_t channelIndex,
                                          const void* encrypted, size_t encryptedLength, const void* mac,
                                          size_t macLength) override = 0;
    void setupBoundTransportOnSecondaryChannels(uint16_t channelIndex) override = 0;
    virtual void _generateApplicationStatistics(bool updateOnly) = 0;
    // Fills the record (and the callback parameters unless told not to) from the session and
    // the values only the operation knows; nothing without a session.
    void _generateApplicationStatistics(KivnSession* session, ::_kiv::proto::KivpSessionOperationHandler* handler,
                                        bool server, bool dataChunkIntegrity, bool fileIntegrity,
                                        const std::string& operationName, const struct tm* start,
                                        const struct tm* end, int64_t elapsed, uint16_t exitCode,
                                        uint64_t totalBytes, uint64_t payloadBytes, uint64_t files,
                                        uint64_t directories, int pid, bool noCallbackParameters);
    virtual void _recordApplicationStatistics();
    virtual void _callback(const std::string& user, const std::string& home, const std::string& workingDirectory);
    virtual bool _recordAppStatOnFlushTransportStatistics() const;
    virtual void _onStartCalled() { startCalled_ = true; }
    virtual void _onPostOperationPerformed() = 0;
    virtual void _onPostOperationPerformed(const std::string& user, const std::string& home,
                                           const std::string& workingDirectory);
    virtual void _onPostProcessSeparationPerformed() { processSeparationPerformed_ = true; }
    virtual void _onPostPrivilegeSeparationPerformed() { privilegeSeparationPerformed_ = true; }
    virtual void _onPostPrivilegeSeparationReverted();
    virtual void _onPostTransportStatisticsFlushed() { transportStatisticsFlushed_ = true; }
    virtual void _onPostApplicationStatisticsRecorded() { applicationStatisticsRecorded_ = true; }

    // Tears the session (or, when shared, only this operation) down after a failed set-up step;
    // records the reason, reason::SETUP_FAILURE for 0.
    void _abortSessionInSetupFailure(uint16_t reason, bool sessionShared, KivnSession* session,
                                     ::_kiv::proto::KivpSessionOperationHandler* operationHandler);

    // Writes the row, or hands it to the parameters' listener. Failures are logged, never raised.
    static void recordApplicationStatistics(const ::_kiv::util::KivuStatisticsRecorderDefaultParameters& parameters,
                                            const std::string& operationName, const struct tm* start,
                                            const struct tm* end, int64_t elapsed, uint16_t exitCode,
                                            const std::string& remoteHost, const std::string& user,
                                            uint8_t versionNumber, uint8_t versionRevision, uint64_t totalBytes,
                                            uint64_t payloadBytes, uint64_t files, uint64_t directories,
                                            const std::string& encoding, const std::string& security,
                                            const std::string& compression, const std::string& proto,
                                            const std::string& local, const std::string& foreign, int pid,
                                            bool noPrintVersion);
    // The row's text without its line break.
    static std::string formatApplicationStatisticsRow(const struct tm& start, const struct tm& end, int64_t elapsed,
                                                      uint16_t exitCode, const std::string& remoteHost,
                                                      const std::string& user, const std::string& operationName,
                                                      uint8_t versionNumber, uint8_t versionRevision,
                                                      uint64_t totalBytes, uint64_t payloadBytes, uint64_t files,
                                                      uint64_t directories, const std::string& encoding,
                                                      const std::string& security, const std::string& compression,
                                                      const std::string& proto, const std::string& local,
                                                      const std::string& foreign, int pid, bool noPrintVersion);
    static const char* const APPLICATION_STATISTICS_HEADER_;

    bool servReg_tryLockEx(bool& timedOut) override;
    void servReg_unlockEx() override;
    bool servReg_tryLockShared() override;
    void servReg_unlockShared(bool& exclusiveMayProceed) override;

    KivnApplicationStatistics& _getApplicationStatistics() { return applicationStatistics_; }
    KivnCallbackParameters& _getCallbackParameters() { return callbackParameters_; }
    bool _isStartCalled() const { return startCalled_; }
    bool _isOperationPerformed() const { return operationPerformed_; }
    bool _isPrivilegeSeparationPerformed() const { return privilegeSeparationPerformed_; }
    bool _isPrivilegeSeparationReverted() const { return privilegeSeparationReverted_; }
    bool _isApplicationStatisticsRecorded() const { return applicationStatisticsRecorded_; }

protected:
    void _recordApplicationStatistics(const ::_kiv::util::KivuStatisticsRecorderDefaultParameters* parameters);

private:
    enum ExclusiveState { EX_IDLE_ = 0, EX_WAITING_ = 1, EX_TIMED_OUT_ = 2, EX_ACQUIRED_ = 3 };
    void _toWaiting();
    void _toTimedOut();
    void _toAcquired();

    KivnApplicationStatistics applicationStatistics_;
    bool startCalled_ = false;
    bool operationPerformed_ = false;
    bool processSeparationPerformed_ = false;
    bool privilegeSeparationPerformed_ = false;
    bool privilegeSeparationReverted_ = false;
    bool applicationStatisticsRecorded_ = false;
    bool transportStatisticsFlushed_ = false;
    KivnCallbackParameters callbackParameters_;
    std::mutex registryMutex_;
    bool exclusiveHeld_ = false;
    uint32_t sharedHolders_ = 0;
    int exclusiveState_ = EX_IDLE_;
    struct timeval waitingSince_ {};
};

}  // namespace _kiv::node
