#pragma once

#include <sys/time.h>

#include <cstdint>
#include <string>

#include "runtime/kiv_inter_process.h"

namespace _kiv::node {
class KivnApplicationStatisticsListener;
class KivnProperties;
}  // namespace _kiv::node

namespace _kiv::transport {
class KivtSocketUtilStatisticsListener;
class KivtWebSocketUtilStatisticsListener;
class KivtQwtpUtilStatisticsListener;
}  // namespace _kiv::transport

namespace _kiv::util {

// The listeners that receive statistics samples; none of them is owned.
class KivuStatisticsRecorderParameters : public ::_kiv::ipc::KivInterProcessSharedData {
public:
    KivuStatisticsRecorderParameters() = default;
    KivuStatisticsRecorderParameters(const KivuStatisticsRecorderParameters&) = default;
    KivuStatisticsRecorderParameters& operator=(const KivuStatisticsRecorderParameters&) = default;
    ~KivuStatisticsRecorderParameters() override;

    virtual KivuStatisticsRecorderParameters* createClone() const = 0;

    ::_kiv::node::KivnApplicationStatisticsListener* getApplicationStatisticsListener() const {
        return applicationListener_;
    }
    void setApplicationStatisticsListener(::_kiv::node::KivnApplicationStatisticsListener* listener) {
        applicationListener_ = listener;
    }
    ::_kiv::transport::KivtWebSocketUtilStatisticsListener* getWebSocketStatisticsListener() const {
        return webSocketListener_;
    }
    void setWebSocketStatisticsListener(::_kiv::transport::KivtWebSocketUtilStatisticsListener* listener) {
        webSocketListener_ = listener;
    }
    ::_kiv::transport::KivtQwtpUtilStatisticsListener* getQwtpStatisticsListener() const { return qwtpListener_; }
    void setQwtpStatisticsListener(::_kiv::transport::KivtQwtpUtilStatisticsListener* listener) {
        qwtpListener_ = listener;
    }
    ::_kiv::transport::KivtSocketUtilStatisticsListener* getSocketStatisticsListener() const {
        return socketListener_;
    }
    void setSocketStatisticsListener(::_kiv::transport::KivtSocketUtilStatisticsListener* listener) {
        socketListener_ = listener;
    }

private:
    ::_kiv::node::KivnApplicationStatisticsListener* applicationListener_ = nullptr;
    ::_kiv::transport::KivtWebSocketUtilStatisticsListener* webSocketListener_ = nullptr;
    ::_kiv::transport::KivtQwtpUtilStatisticsListener* qwtpListener_ = nullptr;
    ::_kiv::transport::KivtSocketUtilStatisticsListener* socketListener_ = nullptr;
};

// The recording settings in use: switches, rolling, destination and file naming.
class KivuStatisticsRecorderDefaultParameters : public KivuStatisticsRecorderParameters {
public:
    static constexpr const char* CLAZZ = "_kiv::util::KivuStatisticsRecorderDefaultParameters";

    KivuStatisticsRecorderDefaultParameters() = default;
    explicit KivuStatisticsRecorderDefaultParameters(const std::string& baseDestination);
    KivuStatisticsRecorderDefaultParameters(const std::string& baseDestination, const std::string& instanceSpecifier);
    KivuStatisticsRecorderDefaultParameters(const std::string& baseDestination, bool multiRun,
                                            const std::string& multiRunIdentifier);
    KivuStatisticsRecorderDefaultParameters(const KivuStatisticsRecorderDefaultParameters&) = default;
    KivuStatisticsRecorderDefaultParameters& operator=(const KivuStatisticsRecorderDefaultParameters&) = default;
    ~KivuStatisticsRecorderDefaultParameters() override;

    KivuStatisticsRecorderDefaultParameters* createClone() const override;
    void exportViaIPCIOFilter(::_kiv::ipc::KivInterProcessIOFilter* filter) override;
    void importViaIPCIOFilter(::_kiv::ipc::KivInterProcessIOFilter* filter) override;

    void setApplicationRecording(bool record, bool rollingInFileSize, bool rollingInDatePattern,
                                 long long rollingFileSize, int numberOfBackups, const std::string& datePattern);
    void setSystemRecording(bool record, bool rollingInFileSize, bool rollingInDatePattern, long long rollingFileSize,
                            int numberOfBackups, const std::string& datePattern);
    void setTransportRecording(bool record, bool rollingInFileSize, bool rollingInDatePattern,
                               long long rollingFileSize, int numberOfBackups, const std::string& datePattern,
                               uint32_t amountOfCache);
    void setChannelIndex(unsigned short index) { channelIndex_ = index; }

    // Copies the node's application and transport statistics switches and their rolling
    // settings; the transport amount of cache and the system settings keep their values.
    // Defined with the node properties (kiv_node), which this layer does not include.
    static void loadRecordingProperties(KivuStatisticsRecorderDefaultParameters& parameters,
                                        const ::_kiv::node::KivnProperties& properties);

    bool isMultiRun() const { return multiRun_; }
    const std::string& getMultiRunIdentifier() const { return multiRunIdentifier_; }
    const std::string& getBaseDestination() const { return baseDestination_; }
    const std::string& getInstanceSpecifier() const { return instanceSpecifier_; }

    bool isRecordApplicationStatistics() const { return application_.record; }
    bool isRecordApplicationStatisticsRollingInFileSize() const { return application_.rollingInFileSize; }
    bool isRecordApplicationStatisticsRollingInDatePattern() const { return application_.rollingInDatePattern; }
    long long getRecordApplicationStatisticsRollingFileSize() const { return application_.rollingFileSize; }
    int getRecordApplicationStatisticsRollingFileSizeNumberOfBackups() const { return application_.backups; }
    const std::string& getRecordApplicationStatisticsRollingDatePattern() const { return application_.datePattern; }

    bool isRecordTransportStatistics() const { return transport_.record; }
    bool isRecordTransportStatisticsRollingInFileSize() const { return transport_.rollingInFileSize; }
    bool isRecordTransportStatisticsRollingInDatePattern() const { return transport_.rollingInDatePattern; }
    long long getRecordTransportStatisticsRollingFileSize() const { return transport_.rollingFileSize; }
    int getRecordTransportStatisticsRollingFileSizeNumberOfBackups() const { return transport_.backups; }
    const std::string& getRecordTransportStatisticsRollingDatePattern() const { return transport_.datePattern; }
    uint32_t getRecordTransportStatisticsAmountOfCache() const { return transportAmountOfCache_; }

    bool isRecordSystemStatistics() const { return system_.record; }
    bool isRecordSystemStatisticsRollingInFileSize() const { return system_.rollingInFileSize; }
    bool isRecordSystemStatisticsRollingInDatePattern() const { return system_.rollingInDatePattern; }
    long long getRecordSystemStatisticsRollingFileSize() const { return system_.rollingFileSize; }
    int getRecordSystemStatisticsRollingFileSizeNumberOfBackups() const { return system_.backups; }
    const std::string& getRecordSystemStatisticsRollingDatePattern() const { return system_.datePattern; }

    unsigned short getChannelIndex() const { return channelIndex_; }

    // The path of the statistics file of the given kind ("application", "transport.tcp", ...).
    std::string makeDestination(const std::string& name, bool perUser, bool withoutInstanceSpecifier) const;

private:
    struct Group {
        bool record = false;
        bool rollingInFileSize = false;
        bool rollingInDatePattern = false;
        long long rollingFileSize = 0;
        int backups = 0;
        std::string datePattern;
    };

    bool multiRun_ = false;
    std::string multiRunIdentifier_;
    std::string baseDestination_;
    std::string instanceSpecifier_;
    Group application_;
    Group transport_;
    uint32_t transportAmountOfCache_ = 0;
    Group system_;
    unsigned short channelIndex_ = 0;
};

// An object that records statistics at an interval its owner drives.
class KivuStatisticsRecorder {
public:
    virtual ~KivuStatisticsRecorder();
    virtual void setupStatisticsRecording(unsigned int seconds, const KivuStatisticsRecorderParameters& parameters) = 0;
    virtual unsigned int getStatisticsRecordingInterval() = 0;
    // True when a record was written; next receives the time until the next one is due.
    virtual bool runStatisticsRecording(timeval* next, bool final) = 0;
};

}  // namespace _kiv::util
