#pragma once

#include <cstdint>
#include <string>

#include "protocol/session/records/kivn_properties.h"
#include "transfer/kivdt_properties.h"

namespace _kiv::driver::transfer::responder {

// The receiving side's settings, filled once at set-up before any module runs and only read
// afterwards, so every thread reads them without a lock.
class KivdtrProperties : public ::_kiv::driver::transfer::KivdtProperties {
public:
    static constexpr const char* CLAZZ = "_kiv::driver::transfer::responder::KivdtrProperties";
    // The name the set-up logs under.
    static constexpr const char* LOG_COMPONENT_ = "_kiv::driver::responder::KivdrProperties";

    KivdtrProperties() = default;
    ~KivdtrProperties() override = default;

    // A null session driver raises LuzoNullPointerException; a compressor other than deflate
    // raises KivdException (reason 0).
    void setup(session::KivdtSessionDriver* sessionDriver, const ::_kiv::node::KivnProperties& nodeProperties,
               ::_kiv::driver::KivdStringConverter* converter);

    const std::string& getDestination() const { return destination_; }
    int64_t getBufferSize() const { return bufferSize_; }
    int64_t getMaximumFileSize() const { return maximumFileSize_; }
    uint32_t getMaximumNumberOfFileResponsesOnce() const { return getMaximumNumberOfFilesOnce(); }
    bool useDecompressor() const { return decompressor_; }
    bool isAtomicLikeSavingOverwriteTemporaryFile() const { return overwriteTemporaryFile_; }
    bool isAtomicLikeSavingEffectiveAccessValidation() const { return effectiveAccessValidation_; }

    // What the set-up reads from the session driver and the node, apart from the base's.
    struct SessionValues {
        int64_t bufferSize = -1;
        bool syncEx = false;
        bool rsyncCompatible = false;
        bool noApplicationIO = false;
        bool noApplicationIOUsingSpecialDevices = false;
        uint32_t noApplicationIOTimeToMeasure = 0;
        bool contentCompression = false;
        uint8_t compressorAlgorithm = 0;
        std::string destination;
        bool overwriteTemporaryFile = false;
        bool server = false;
        bool privilegeSeparation = false;
    };
    // The receiving part of setup, on values already read.
    void _setupReceiving(const SessionValues& session, int64_t nodeMaximumFileSizeToReceive);

private:
    std::string destination_;
    int64_t bufferSize_ = -1;
    int64_t maximumFileSize_ = -1;
    bool decompressor_ = false;
    bool overwriteTemporaryFile_ = false;
    bool effectiveAccessValidation_ = false;
};

}  // namespace _kiv::driver::transfer::responder
