#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "foundation/rt/exceptions.h"
#include "protocol/session/records/kivn_properties.h"
#include "transfer/kivdt_properties.h"

namespace _kiv::driver::transfer::initiator {

// The sending side's settings, filled once at set-up before any module runs and only read
// afterwards, so every thread reads them without a lock.
class KivdtiProperties : public ::_kiv::driver::transfer::KivdtProperties {
public:
    static constexpr const char* CLAZZ = "_kiv::driver::transfer::initiator::KivdtiProperties";
    // The name a missing session driver is reported under.
    static constexpr const char* SETUP_COMPONENT_ = "_kiv::driver::initiator::KivdiProperties";

    KivdtiProperties() = default;
    ~KivdtiProperties() override = default;

    // Sets up the transfer's settings, then the sending side's from the session driver and the
    // node properties. A null session driver raises LuzoNullPointerException; a compressor
    // other than deflate raises KivdException (reason 0).
    void setup(session::KivdtSessionDriver* sessionDriver, const ::_kiv::node::KivnProperties& nodeProperties,
               ::_kiv::driver::KivdStringConverter* converter);

    bool isNoSessionIO() const { return noSessionIO_; }
    bool isSkipSupplier() const { return skipSupplier_; }
    uint64_t getBufferSize() const { return bufferSize_; }
    int64_t getMaximumFileSize() const { return maximumFileSize_; }
    bool useCompressor() const { return useCompressor_; }
    int32_t getCompressorLevel() const { return compressorLevel_; }
    bool isSourceSupplyFinished() const { return sourceSupplyFinished_; }
    bool isSourceAppendable() const { return sourceAppendable_; }
    uint32_t getMaximumNumberOfFileRequestsOnce() const { return getMaximumNumberOfFilesOnce(); }

    uint32_t getNumberOfSources() const override { return static_cast<uint32_t>(sources_.size()); }
    void resetSourceIterator() { sourceIterator_ = 0; }
    bool hasNextSource() const { return sourceIterator_ < sources_.size(); }
    // Past the last source raises LuzoIllegalStateException.
    const std::string& nextSource();

private:
    // What the set-up reads from the session driver.
    struct SessionValues {
        bool noSessionIO = false;
        bool skipSupplier = false;
        uint64_t bufferSize = 0;
        bool syncEx = false;
        bool rsyncCompatible = false;
        int64_t sessionMaximumFileSize = -1;
        bool noApplicationIO = false;
        bool noApplicationIOUsingSpecialDevices = false;
        unsigned int noApplicationIOTimeToMeasure = 0;
        bool contentCompression = false;
        uint8_t compressorAlgorithm = 0;
        uint16_t compressorLevel = 0;
        std::vector<std::string> sources;
        bool sourceSupplyFinished = false;
        bool sourceAppendable = false;
    };
    void _setup(const SessionValues& session, int64_t nodeMaximumFileSize);

    bool noSessionIO_ = false;
    bool skipSupplier_ = false;
    uint64_t bufferSize_ = 0;
    int64_t maximumFileSize_ = -1;
    bool useCompressor_ = false;
    int32_t compressorLevel_ = -1;
    std::vector<std::string> sources_;
    size_t sourceIterator_ = 0;
    bool sourceSupplyFinished_ = false;
    bool sourceAppendable_ = false;
};

}  // namespace _kiv::driver::transfer::initiator
