/*
 * Derives the receiving side's settings in two stages: setup copies the session driver's answers
 * into a plain SessionValues, then _setupReceiving computes the stored fields from that copy and
 * the node's file size limit. The second stage never touches the driver, so it can be run on
 * values filled by hand.
 */
#include "transfer/responder/kivdtr_properties.h"

#include <cstdint>

#include "driver/_session/kivd_session_negotiation_intercepter.h"
#include "foundation/log/luzo_log.h"
#include "protocol/session/records/kivd_exception.h"
#include "transfer/session/kivdt_session_driver.h"

namespace _kiv::driver::transfer::responder {

namespace lr = ::luzo::_rt;
using ::_kiv::driver::KivdException;
using ::_kiv::driver::_session::KivdSessionNegotiationIntercepter;

void KivdtrProperties::setup(session::KivdtSessionDriver* sessionDriver,
                             const ::_kiv::node::KivnProperties& nodeProperties,
                             ::_kiv::driver::KivdStringConverter* converter) {
    // Checked ahead of the base set-up, so a null driver leaves both the base and this object
    // unchanged.
    if (sessionDriver == nullptr) {
        throw lr::LuzoNullPointerException(LOG_COMPONENT_, __LINE__);
    }
    ::_kiv::driver::transfer::KivdtProperties::_setup(sessionDriver, nodeProperties, converter);
    SessionValues values;
    values.bufferSize = static_cast<int64_t>(sessionDriver->getBufferSize());
    values.syncEx = sessionDriver->isSyncEx();
    values.rsyncCompatible = sessionDriver->isSyncExRsyncCompatible();
    values.noApplicationIO = sessionDriver->isNoApplicationIO();
    values.noApplicationIOUsingSpecialDevices = sessionDriver->isNoApplicationIOUsingSpecialDevices();
    values.noApplicationIOTimeToMeasure = sessionDriver->getNoApplicationIOTimeToMeasureInSec();
    values.contentCompression = sessionDriver->isContentCompression();
    values.compressorAlgorithm = sessionDriver->getCompressorAlgorithm();
    values.destination = sessionDriver->getDestination();
    values.overwriteTemporaryFile = sessionDriver->isAtomicLikeSavingOverwriteTempFile();
    values.server = sessionDriver->isServer();
    values.privilegeSeparation = sessionDriver->isUsingPrivilegeSeparation();
    _setupReceiving(values, nodeProperties.getMaximumFileSizeToRecv());
}

void KivdtrProperties::_setupReceiving(const SessionValues& session, int64_t nodeMaximumFileSizeToReceive) {
    // Reset first, since an earlier call may have turned it on and nothing below turns it off.
    decompressor_ = false;
    // Algorithm 0 counts as no compressor: the check is skipped and decompressor_ stays false. An
    // unsupported one throws before the buffer size and the later fields are changed.
    if (session.contentCompression && session.compressorAlgorithm != 0) {
        if (!KivdSessionNegotiationIntercepter::isDeflateAlgorithmOnPresentation(session.compressorAlgorithm)) {
            throw KivdException(CLAZZ, __LINE__, "The compressor of the content is not supported.",
                                static_cast<uint16_t>(0));
        }
        decompressor_ = true;
    }
    bufferSize_ = session.bufferSize;
    // The node's limit applies only when neither syncEx nor rsyncCompatible is set: with a limit
    // of 1000, a session with neither gets 1000 and a syncEx one keeps -1.
    int64_t maximum = -1;
    if (!session.syncEx && !session.rsyncCompatible) {
        maximum = nodeMaximumFileSizeToReceive;
    }
    // Comes last because it overrides the result above: syncEx with special devices and a time of
    // 5 gives INT64_MAX, not -1. A time of 0, or noApplicationIO, leaves the earlier value.
    if (session.noApplicationIOUsingSpecialDevices && session.noApplicationIOTimeToMeasure != 0 &&
        !session.noApplicationIO) {
        maximum = INT64_MAX;
    }
    maximumFileSize_ = maximum;
    _LUZOLogDebug(LOG_COMPONENT_, 0, __LINE__, "setup maximumFileSize=%lld, syncEx=%d, rsync=%d, noappio=%d/%d/%u, max=%lld",
                  static_cast<long long>(maximumFileSize_), session.syncEx ? 1 : 0, session.rsyncCompatible ? 1 : 0,
                  session.noApplicationIO ? 1 : 0, session.noApplicationIOUsingSpecialDevices ? 1 : 0,
                  session.noApplicationIOTimeToMeasure, static_cast<long long>(nodeMaximumFileSizeToReceive));
    destination_ = session.destination;
    overwriteTemporaryFile_ = session.overwriteTemporaryFile;
    effectiveAccessValidation_ = session.server && session.privilegeSeparation;
    _LUZOLogDebug(LOG_COMPONENT_, 0, __LINE__, "setup als ow_temp_file=%d, eaccess_check=%d",
                  overwriteTemporaryFile_ ? 1 : 0, effectiveAccessValidation_ ? 1 : 0);
}

}  // namespace _kiv::driver::transfer::responder
