// The node side of the statistics recorder parameters: loading them from the node properties.

#include "protocol/session/records/kivn_properties.h"
#include "runtime/util/kivu_statistics_recorder.h"

namespace _kiv::util {

void KivuStatisticsRecorderDefaultParameters::loadRecordingProperties(
    KivuStatisticsRecorderDefaultParameters& parameters, const ::_kiv::node::KivnProperties& properties) {
    parameters.setApplicationRecording(properties.isStatisticsLogApplication(),
                                       properties.isStatisticsLogApplicationRollingInFileSize(),
                                       properties.isStatisticsLogApplicationRollingInDatePattern(),
                                       properties.getStatisticsLogApplicationRollingFileSize(),
                                       properties.getStatisticsLogApplicationRollingFileSizeNumberOfbackups(),
                                       properties.getStatisticsLogApplicationRollingDatePattern());
    parameters.setTransportRecording(properties.isStatisticsLogTransport(),
                                     properties.isStatisticsLogTransportRollingInFileSize(),
                                     properties.isStatisticsLogTransportRollingInDatePattern(),
                                     properties.getStatisticsLogTransportRollingFileSize(),
                                     properties.getStatisticsLogTransportRollingFileSizeNumberOfbackups(),
                                     properties.getStatisticsLogTransportRollingDatePattern(),
                                     parameters.getRecordTransportStatisticsAmountOfCache());
}

}  // namespace _kiv::util
