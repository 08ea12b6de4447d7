#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "foundation/log/luzo_output_log.h"

namespace kiv {

// Where one run records: multi-run identifier and directory, statistics switches and the output
// record's destination. Complete when made; read only afterwards.
class KivRecordContext {
public:
    virtual ~KivRecordContext() = default;
    virtual bool isMultiRun() const = 0;
    virtual const std::string& getMultiRunIdentifier() const = 0;
    virtual const std::string& getMultiRunOutputSwitch() const = 0;
    virtual const std::string& getRecordPath() const = 0;
    virtual bool isStatApplicationOn() const = 0;
    virtual bool isStatTransportOn() const = 0;
    virtual uint32_t getStatTransportAmountOfCache() const = 0;
    virtual bool isOutputLoggingOn() const = 0;
    virtual const std::string& getOutputLoggingPath() const = 0;
    virtual bool isOutputLoggingWithTimestamp() const = 0;

protected:
    KivRecordContext() = default;
};

}  // namespace kiv

namespace kiv::_spi {

class KivRecordContextImpl : public ::kiv::KivRecordContext {
public:
    static constexpr const char* CLAZZ = "kiv::_spi::KivRecordContextImpl";
    static constexpr int MULTI_RUN_ID_ATTEMPTS_ = 10;
    static constexpr unsigned MULTI_RUN_ID_PAUSE_USEC_ = 16000;

    // How a multi-run identifier is drawn and how the context waits between attempts; tests
    // replace both so that no real generator or wait is involved.
    using IdentifierGenerator = std::function<std::string(const std::string& directory)>;
    using Pause = std::function<void(unsigned microseconds)>;
    static void setIdentifierSeam(IdentifierGenerator generator, Pause pause);
    static void resetIdentifierSeam();

    // A new context the caller owns; a multi-run context draws its identifier in recordDirectory.
    static KivRecordContextImpl* createInstance(bool multiRun, const std::string& recordDirectory,
                                                const std::string& outputSwitch, const std::string& statisticsLogPath,
                                                bool statApplication, bool statTransport, uint32_t amountOfCache,
                                                bool outputLogging, const std::string& outputLoggingPath,
                                                bool withTimestamp);
    static KivRecordContextImpl* createInstanceSingleRun(const std::string& statisticsLogPath, bool statApplication,
                                                         bool statTransport, uint32_t amountOfCache,
                                                         bool outputLogging, const std::string& outputLoggingPath,
                                                         bool withTimestamp);

    KivRecordContextImpl(const KivRecordContextImpl&) = delete;
    KivRecordContextImpl& operator=(const KivRecordContextImpl&) = delete;
    ~KivRecordContextImpl() override;

    bool isMultiRun() const override { return multiRun_; }
    const std::string& getMultiRunIdentifier() const override { return multiRunIdentifier_; }
    const std::string& getMultiRunOutputSwitch() const override { return multiRunOutputSwitch_; }
    const std::string& getRecordPath() const override { return recordPath_; }
    bool isStatApplicationOn() const override { return statApplicationOn_; }
    bool isStatTransportOn() const override { return statTransportOn_; }
    uint32_t getStatTransportAmountOfCache() const override { return statTransportAmountOfCache_; }
    bool isOutputLoggingOn() const override { return outputLoggingOn_; }
    const std::string& getOutputLoggingPath() const override { return outputLoggingPath_; }
    bool isOutputLoggingWithTimestamp() const override { return outputLoggingWithTimestamp_; }

    // Opens the run's own output-log handler, once.
    void setupOutputLogHandler(const std::string& path, bool withTimestamp);
    LUZOLogHandler* getOutputLogHandler() const { return outputLogHandler_; }

private:
    KivRecordContextImpl() = default;
    static std::string _makeMultiRunIdentifier(const std::string& recordDirectory);
    void _destruct();

    bool multiRun_ = false;
    std::string multiRunIdentifier_;
    std::string multiRunOutputSwitch_;
    std::string recordPath_;
    bool statApplicationOn_ = false;
    bool statTransportOn_ = false;
    uint32_t statTransportAmountOfCache_ = 0;
    bool outputLoggingOn_ = false;
    std::string outputLoggingPath_;
    bool outputLoggingWithTimestamp_ = false;
    LUZOLogHandler* outputLogHandler_ = nullptr;
};

}  // namespace kiv::_spi
