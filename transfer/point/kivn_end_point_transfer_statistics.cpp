#include <sys/time.h>
#include <unistd.h>

#include <ctime>

#include "foundation/log/luzo_log.h"
#include "protocol/session/kivp_session.h"
#include "runtime/util/kivu_number_in_bytes_or_bits.h"
#include "runtime/util/kivu_statistics_recorder.h"
#include "transfer/kivd_transfer_rsync_compatible_log.h"
#include "transfer/kivdt_initiator.h"
#include "transfer/kivdt_responder.h"
#include "transfer/point/kivn_end_point_transfer.h"
#include "transfer/session/kivd_transfer_session_operation_handler.h"

namespace _kiv::node {

using ::_kiv::util::KivuNumberInBytesOrBits;

void KivnEndPointTransferStatistics::printToStd() {
    transport_.printToStd();
    tx_.printToStd(nullptr);
    txAll_.printToStd(", multiple aware");
    rx_.printToStd(nullptr);
    rxAll_.printToStd(", multiple aware");
    initiator_.printToStd();
    responder_.printToStd();
}

void KivnEndPointTransfer::queryStatistics(KivnPointStatistics& statistics) {
    KivnEndPoint::queryStatistics(statistics);
    auto* record = dynamic_cast<KivnEndPointTransferStatistics*>(&statistics);
    if (record == nullptr) {
        return;
    }
    if (session_ != nullptr) {
        session_->queryTransportStatistics(record->getTransportStatistics());
        session_->queryTxStatistics(record->getSessionTxStatistics());
        session_->queryRxStatistics(record->getSessionRxStatistics());
        session_->queryTxStatisticsMultipleSupported(record->getSessionTxStatisticsMultipleSupported());
        session_->queryRxStatisticsMultipleSupported(record->getSessionRxStatisticsMultipleSupported());
    }
    if (initiator_ != nullptr) {
        initiator_->queryStatistis(record->getInitiatorStatistics());
    } else if (responder_ != nullptr) {
        responder_->queryStatistics(record->getResponderStatistics());
    }
}

float KivnEndPointTransfer::_bitsPerSecond(uint64_t bytes, uint64_t microseconds) {
    if (microseconds == 0) {
        return 0.0F;
    }
    return static_cast<float>(static_cast<double>(bytes) * 8.0 * 1000.0 / (static_cast<double>(microseconds) / 1000.0));
}

void KivnEndPointTransfer::printStatistics() {
    KivnEndPointTransferStatistics record;
    if (!KivnPoint::_printStatistics(*this, record) && (initiator_ != nullptr || responder_ != nullptr)) {
        queryStatistics(record);
    }
    if (initiator_ != nullptr) {
        auto& generator = record.getInitiatorStatistics().getDataChunkGeneratorStatistics();
        auto& supplier = record.getInitiatorStatistics().getDataChunkSupplierStatistics();
        _LUZOLogDebug(CLAZZ, 0, __LINE__,
                      "print_stats transfer_performance_profile[src, read=%f bps, buf_alloc=%f bps, queuing=%f bps, "
                      "sink=%f bps]",
                      static_cast<double>(_bitsPerSecond(generator.getReadChunkSize(), generator.getReadChunkTime())),
                      static_cast<double>(_bitsPerSecond(generator.getMallocSize(), generator.getMallocTime())),
                      static_cast<double>(_bitsPerSecond(generator.getOfferChunkSize(), generator.getOfferChunkTime())),
                      static_cast<double>(
                          _bitsPerSecond(supplier.getRequestChunkSize(), supplier.getRequestChunkTime())));
    } else if (responder_ != nullptr) {
        auto& receiver = record.getResponderStatistics().getDataChunkReceiverStatistics();
        auto& writer = record.getResponderStatistics().getDataChunkWriterStatistics();
        _LUZOLogDebug(CLAZZ, 0, __LINE__, "print_stats transfer_performance_profile[dst, absorb=%f bps, write=%f bps]",
                      static_cast<double>(_bitsPerSecond(receiver.getNotifyChunkSize(), receiver.getNotifyChunkTime())),
                      static_cast<double>(_bitsPerSecond(writer.getWriteChunkSize(), writer.getWriteChunkTime())));
    }
}

void KivnEndPointTransfer::_generateApplicationStatistics(bool noCallbackParameters) {
    if (createdResult_ != 0) {
        return;
    }
    struct timeval start = created_;
    struct timeval sessionStart {};
    if (session_ != nullptr && session_->queryStartedDateAndTime(&sessionStart)) {
        start = sessionStart;
    }
    struct timeval end {};
    if (_clock()(&end) != 0) {
        return;
    }
    struct tm startLocal {};
    struct tm endLocal {};
    const time_t startSeconds = start.tv_sec;
    const time_t endSeconds = end.tv_sec;
    if (::localtime_r(&startSeconds, &startLocal) == nullptr || ::localtime_r(&endSeconds, &endLocal) == nullptr) {
        return;
    }
    const int64_t elapsed = ::_kiv::transport::_kivtMicrosecondsBetween(start, end);

    bool dataChunkIntegrity = false;
    bool fileIntegrity = false;
    uint64_t totalBytes = 0;
    uint64_t files = 0;
    uint64_t directories = 0;
    uint64_t payloadBytes = 0;
    ::_kiv::proto::KivpTransportStatistics transport;
    if (session_ != nullptr) {
        session_->queryTransportStatistics(transport);
    }
    if (initiator_ != nullptr) {
        dataChunkIntegrity = initiator_->isUsingDataChunkIntegrity();
        fileIntegrity = initiator_->isUsingFileIntegrity();
        ::_kiv::driver::transfer::KivdtInitiatorStatistics driver;
        initiator_->queryStatistis(driver);
        totalBytes = transport.getTx();
        directories = driver.getNumberOfDirectoriesCompleted();
        files = driver.getNumberOfRegularFilesCompleted();
        payloadBytes = driver.getPayloadBytes();
    } else if (responder_ != nullptr) {
        dataChunkIntegrity = responder_->isUsingDataChunkIntegrity();
        fileIntegrity = responder_->isUsingFileIntegrity();
        ::_kiv::driver::transfer::KivdtResponderStatistics driver;
        responder_->queryStatistics(driver);
        totalBytes = transport.getRx();
        directories = driver.getNumberOfDirectoriesCompleted();
        files = driver.getNumberOfRegularFilesCompleted();
        payloadBytes = driver.getPayloadBytes();
    }

    std::string name;
    if (sessionShared_) {
        name = "transfer";
    } else {
        name = operationHandler_ != nullptr && operationHandler_->isSyncExRsyncCompatible() ? "kivsync" : "kiv";
    }
    if (initiator_ != nullptr) {
        name += " (tx)";
    } else if (responder_ != nullptr) {
        name += " (rx)";
    }
    KivnEndPoint::_generateApplicationStatistics(session_, operationHandler_, server_, dataChunkIntegrity,
                                                 fileIntegrity, name, &startLocal, &endLocal, elapsed, getExitCode(),
                                                 totalBytes, payloadBytes, files, directories,
                                                 static_cast<int>(::getpid()), noCallbackParameters);
}

void KivnEndPointTransfer::_recordApplicationStatistics() {
    if (_isApplicationStatisticsRecorded()) {
        return;
    }
    const auto* parameters =
        dynamic_cast<const ::_kiv::util::KivuStatisticsRecorderDefaultParameters*>(_getStatisticsRecorderParameters());
    KivnEndPoint::_recordApplicationStatistics(parameters);
    ::_kiv::proto::KivpTransportStatistics transport;
    if (session_ != nullptr) {
        session_->queryTransportStatistics(transport);
    }
    const KivnApplicationStatistics& record = _getApplicationStatistics();
    _recordSyncExRsyncCompatibleLogOnFinished(transport, record.diffUsec(), record.numberOfPayloadBytes(),
                                              record.numberOfFiles(), record.numberOfDirs(),
                                              initiator_ != nullptr && initiator_->isNoApplicationIO());
    _onPostApplicationStatisticsRecorded();
    if (timeToMeasure_ > 0 && _hasPerformingStart()) {
        _LUZOLogInfo(CLAZZ, 0, __LINE__, "Application statistics saved in memory performance measuring mode in time.");
    }
}

uint64_t KivnEndPointTransfer::_bytesPerSecond(uint64_t payloadBytes, int64_t elapsed) {
    if (elapsed <= 0) {
        return 0;
    }
    const auto micros = static_cast<unsigned long long>(elapsed);
    if (micros < 1000) {
        // Below a millisecond the millisecond count is 0: scale by microseconds instead.
        return static_cast<uint64_t>(static_cast<unsigned __int128>(payloadBytes) * 1000000U / micros);
    }
    return static_cast<uint64_t>(static_cast<unsigned __int128>(payloadBytes) * 1000U / (micros / 1000U));
}

void KivnEndPointTransfer::_recordSyncExRsyncCompatibleLogOnFinished(
    const ::_kiv::proto::KivpTransportStatistics& transport, int64_t elapsed, uint64_t payloadBytes, uint64_t files,
    uint64_t directories, bool dryRun) {
    if (!KIVRsyncCompatLogHandlerGetWorking()) {
        return;
    }
    const int style = KIVRsyncCompatLogHandlerGetHumanReadable() ? KivuNumberInBytesOrBits::STYLE_KILO_1000
                                                                 : KivuNumberInBytesOrBits::STYLE_GROUPED;
    const auto format = [style](unsigned long long value, char* buffer) {
        KivuNumberInBytesOrBits::formatNumber(value, style, buffer, 100);
    };
    char created[100];
    char regular[100];
    char directoryCount[100];
    char payload[100];
    char sent[100];
    char received[100];
    char rate[100];
    char speedup[100];
    format(files + directories, created);
    format(files, regular);
    format(directories, directoryCount);
    format(payloadBytes, payload);
    format(transport.getTx(), sent);
    format(transport.getRx(), received);
    format(_bytesPerSecond(payloadBytes, elapsed), rate);
    const unsigned long long moved = transport.getTx() + transport.getRx();
    const float ratio = moved == 0 ? 0.0F : static_cast<float>(static_cast<double>(payloadBytes) / static_cast<double>(moved));
    KivuNumberInBytesOrBits::formatNumber(ratio, style, speedup, sizeof(speedup));
    _KIV_RsyncCompatLog(KIV_RSYNC_COMPAT_INFO_STATS2, 0, 0, "%s", "");
    _KIV_RsyncCompatLog(KIV_RSYNC_COMPAT_INFO_STATS2, 0, 0, "Number of created files: %s (reg: %s, dir: %s)", created,
                        regular, directoryCount);
    _KIV_RsyncCompatLog(KIV_RSYNC_COMPAT_INFO_STATS2, 0, 0, "Number of regular files transferred: %s", regular);
    _KIV_RsyncCompatLog(KIV_RSYNC_COMPAT_INFO_STATS2, 0, 0, "Total transferred file size: %s", payload);
    _KIV_RsyncCompatLog(KIV_RSYNC_COMPAT_INFO_STATS2, 0, 0, "Total bytes sent: %s", sent);
    _KIV_RsyncCompatLog(KIV_RSYNC_COMPAT_INFO_STATS2, 0, 0, "Total bytes received: %s", received);
    _KIV_RsyncCompatLog(KIV_RSYNC_COMPAT_INFO_STATS, 0, 0, "%s", "");
    _KIV_RsyncCompatLog(KIV_RSYNC_COMPAT_INFO_STATS, 0, 0, "sent %s bytes  received %s bytes %s bytes/sec", sent,
                        received, rate);
    _KIV_RsyncCompatLog(KIV_RSYNC_COMPAT_INFO_STATS, 0, 0, "total size is %s speedup is %s%s", payload, speedup,
                        dryRun ? " (DRY RUN)" : "");
}

}  // namespace _kiv::node
