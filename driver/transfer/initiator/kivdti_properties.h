/*
 * Gathers the sending side's settings in two stages. The template setup copies what it needs from
 * the session driver into a plain SessionValues, and the ordinary member _setup derives the stored
 * fields from that copy and the node's file size limit. Only the copying therefore depends on the
 * driver's type. The getters hand out the stored fields, while the source list is walked with a
 * cursor that resetSourceIterator, hasNextSource and nextSource share.
 */
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "driver/transfer/kivdt_properties.h"
#include "foundation/rt/exceptions.h"
#include "node/kivn_properties.h"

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
    template <class SessionDriver>
    void setup(SessionDriver* sessionDriver, const ::_kiv::node::KivnProperties& nodeProperties,
               ::_kiv::driver::KivdStringConverter* converter);

    bool isNoSessionIO() const { return noSessionIO_; }
    bool isSkipSupplier() const { return skipSupplier_; }
    uint64_t getBufferSize() const { return bufferSize_; }
    // -1 stands for no maximum; 0 is a real maximum and must not be treated as missing.
    int64_t getMaximumFileSize() const { return maximumFileSize_; }
    bool useCompressor() const { return useCompressor_; }
    // Has a meaning only while useCompressor is true; it starts at -1.
    int32_t getCompressorLevel() const { return compressorLevel_; }
    bool isSourceSupplyFinished() const { return sourceSupplyFinished_; }
    bool isSourceAppendable() const { return sourceAppendable_; }
    // No setting of its own: it passes on the common limit on files.
    uint32_t getMaximumNumberOfFileRequestsOnce() const { return getMaximumNumberOfFilesOnce(); }

    size_t getNumberOfSources() const { return sources_.size(); }
    // Starts a new walk. Unlike the settings, the cursor changes after set-up and has no lock, so
    // only one thread at a time may walk the sources.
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
        // Can be set while syncEx is not; the node's file size limit is then left aside and the
        // maximum stays -1.
        bool rsyncCompatible = false;
        int64_t sessionMaximumFileSize = -1;
        bool noApplicationIO = false;
        bool noApplicationIOUsingSpecialDevices = false;
        unsigned int noApplicationIOTimeToMeasure = 0;
        bool contentCompression = false;
        uint8_t compressorAlgorithm = 0;
        // Still in the form used on the transport. Set-up turns it back into the plain level, so
        // the transport form of 6 ends up as 6 in compressorLevel_.
        uint16_t compressorLevel = 0;
        std::vector<std::string> sources;
        bool sourceSupplyFinished = false;
        bool sourceAppendable = false;
    };
    // Chooses the maximum file size by mode. With 1000 from the session and 5000 from the node,
    // the extended mode takes 1000 and the native mode 5000.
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

template <class SessionDriver>
void KivdtiProperties::setup(SessionDriver* sessionDriver, const ::_kiv::node::KivnProperties& nodeProperties,
                             ::_kiv::driver::KivdStringConverter* converter) {
    // Checked before the common set-up, so a null driver leaves this object's settings as they
    // were.
    if (sessionDriver == nullptr) {
        throw ::luzo::_rt::LuzoNullPointerException(SETUP_COMPONENT_, __LINE__);
    }
    ::_kiv::driver::transfer::KivdtProperties::setup(sessionDriver, nodeProperties, converter);
    // The values are copied, so the sending side's own fields hold no pointer to the session
    // driver.
    SessionValues values;
    values.noSessionIO = sessionDriver->isNoSessionIO();
    values.skipSupplier = sessionDriver->isSkipSupplier();
    values.bufferSize = sessionDriver->getBufferSize();
    values.syncEx = sessionDriver->isSyncEx();
    values.rsyncCompatible = sessionDriver->isSyncExRsyncCompatible();
    values.sessionMaximumFileSize = sessionDriver->getSyncExMaximumFileSize();
    values.noApplicationIO = sessionDriver->isNoApplicationIO();
    values.noApplicationIOUsingSpecialDevices = sessionDriver->isNoApplicationIOUsingSpecialDevices();
    values.noApplicationIOTimeToMeasure = sessionDriver->getNoApplicationIOTimeToMeasureInSec();
    values.contentCompression = sessionDriver->isContentCompression();
    values.compressorAlgorithm = sessionDriver->getCompressorAlgorithm();
    values.compressorLevel = sessionDriver->getCompressorLevel();
    const uint16_t sources = sessionDriver->getNumberOfSources();
    // Copies the sources in the driver's order, the order in which nextSource gives them out.
    for (uint16_t i = 0; i < sources; i++) {
        values.sources.push_back(sessionDriver->getSource(i));
    }
    values.sourceSupplyFinished = sessionDriver->isSourceSupplyFinished();
    values.sourceAppendable = sessionDriver->isSourceAppendable();
    _setup(values, nodeProperties.getMaximumFileSizeToSend());
}

}  // namespace _kiv::driver::transfer::initiator
