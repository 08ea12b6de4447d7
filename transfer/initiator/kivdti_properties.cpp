#include "transfer/initiator/kivdti_properties.h"

#include <cstdint>

#include "driver/_session/kivd_session_negotiation_intercepter.h"
#include "foundation/log/luzo_log.h"
#include "protocol/session/records/kivd_exception.h"
#include "transfer/session/kivdt_session_driver.h"

namespace _kiv::driver::transfer::initiator {

namespace lr = ::luzo::_rt;
using ::_kiv::driver::KivdException;
using ::_kiv::driver::_session::KivdSessionNegotiationIntercepter;

const std::string& KivdtiProperties::nextSource() {
    if (sourceIterator_ >= sources_.size()) {
        throw lr::LuzoIllegalStateException(CLAZZ, __LINE__, "No source is left.");
    }
    return sources_[sourceIterator_++];
}

void KivdtiProperties::setup(session::KivdtSessionDriver* sessionDriver,
                             const ::_kiv::node::KivnProperties& nodeProperties,
                             ::_kiv::driver::KivdStringConverter* converter) {
    if (sessionDriver == nullptr) {
        throw lr::LuzoNullPointerException(SETUP_COMPONENT_, __LINE__);
    }
    ::_kiv::driver::transfer::KivdtProperties::_setup(sessionDriver, nodeProperties, converter);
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
    for (uint16_t i = 0; i < sources; i++) {
        values.sources.push_back(sessionDriver->getSource(i));
    }
    values.sourceSupplyFinished = sessionDriver->isSourceSupplyFinished();
    values.sourceAppendable = sessionDriver->isSourceAppendable();
    _setup(values, nodeProperties.getMaximumFileSizeToSend());
}

void KivdtiProperties::_setup(const SessionValues& session, int64_t nodeMaximumFileSize) {
    noSessionIO_ = session.noSessionIO;
    skipSupplier_ = session.skipSupplier;
    if (skipSupplier_) {
        _LUZOLogInfo(CLAZZ, 0, __LINE__,
                     "Skip chunk supplier (buffering data chunks) at transfer initiator. Generator of data chunks of "
                     "files supplies them to transport in direct.");
    }
    bufferSize_ = session.bufferSize;

    int64_t maximum = -1;
    if (session.syncEx && session.sessionMaximumFileSize >= 0) {
        maximum = session.sessionMaximumFileSize;
    } else if (!session.syncEx && !session.rsyncCompatible) {
        maximum = nodeMaximumFileSize;
    }
    if (session.noApplicationIOUsingSpecialDevices && session.noApplicationIOTimeToMeasure != 0 &&
        !session.noApplicationIO) {
        maximum = INT64_MAX;
    }
    maximumFileSize_ = maximum;
    _LUZOLogDebug(CLAZZ, 0, __LINE__, "setup maximumFileSize=%lld, syncEx=%d, rsync=%d, noappio=%d/%d/%u, max=%lld/%lld",
                  static_cast<long long>(maximumFileSize_), session.syncEx ? 1 : 0, session.rsyncCompatible ? 1 : 0,
                  session.noApplicationIO ? 1 : 0, session.noApplicationIOUsingSpecialDevices ? 1 : 0,
                  session.noApplicationIOTimeToMeasure, static_cast<long long>(nodeMaximumFileSize),
                  static_cast<long long>(session.sessionMaximumFileSize));

    if (session.contentCompression && session.compressorAlgorithm != 0) {
        if (!KivdSessionNegotiationIntercepter::isDeflateAlgorithmOnPresentation(session.compressorAlgorithm)) {
            throw KivdException(CLAZZ, __LINE__, "The compressor of the content is not supported.", 0);
        }
        useCompressor_ = true;
        compressorLevel_ = KivdSessionNegotiationIntercepter::toDeflateLevelOnPresentation(session.compressorLevel);
    }

    sources_ = session.sources;
    sourceIterator_ = 0;
    sourceSupplyFinished_ = session.sourceSupplyFinished;
    sourceAppendable_ = session.sourceAppendable;
}

}  // namespace _kiv::driver::transfer::initiator
