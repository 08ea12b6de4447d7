// Stand-ins for the QwTP and WebSocket socket utils, which come with their transports: the
// transport util holder forwards to them, so every test binary that links it needs them.

#include "foundation/rt/exceptions.h"
#include "transport/kivt_qwtp_util.h"
#include "transport/kivt_websocket_util.h"

#include "testing/transport_stand_ins/kivt_util_stand_ins.h"

namespace kiv_testing {
// Gives the linker both transport utils without any network behind them. The QwTP one writes what
// it is told into this one global record, which a test reads back; the WebSocket one discards
// everything. Most other calls do nothing or return a fixed value. The record has no lock and
// outlives the util, so it can still be read after the util is destroyed.
KivtQwtpStandInRecord qwtpStandIn;
}  // namespace kiv_testing

namespace _kiv::transport {

using kiv_testing::qwtpStandIn;

KivtQwtpUtil::KivtQwtpUtil(int handle, long long targetThroughput, bool) {
    // Clears what an earlier util left, such as its sent total and mode. All QwTP utils share the
    // record: after one with handle 5 and another with handle 7, getSock() gives 7 on both.
    qwtpStandIn = kiv_testing::KivtQwtpStandInRecord {};
    qwtpStandIn.handle = handle;
    qwtpStandIn.target = targetThroughput;
}
KivtQwtpUtil::~KivtQwtpUtil() = default;
void KivtQwtpUtil::exportViaIPCIOFilter(::_kiv::ipc::KivInterProcessIOFilter*) {}
void KivtQwtpUtil::importViaIPCIOFilter(::_kiv::ipc::KivInterProcessIOFilter*) {}
void KivtQwtpUtil::setupStatisticsRecording(unsigned int, const ::_kiv::util::KivuStatisticsRecorderParameters&) {}
unsigned int KivtQwtpUtil::getStatisticsRecordingInterval() { return 0; }
// The timeval is not written, so a caller must not read a time from it.
bool KivtQwtpUtil::runStatisticsRecording(timeval*, bool) { return false; }
void KivtQwtpUtil::teardownStatisticsRecording() {}
const std::string& KivtQwtpUtil::getStatisticsRecordingDestination() const {
    // Static, because the caller gets a reference that must stay valid after the return.
    static const std::string empty;
    return empty;
}
const ::_kiv::util::KivuStatisticsRecorderParameters& KivtQwtpUtil::getStatisticsRcordingParameters() const {
    // There are no parameters to refer to, so this getter throws where its neighbours return a
    // fixed value.
    throw ::luzo::_rt::LuzoIllegalStateException(CLAZZ, __LINE__);
}
void KivtQwtpUtil::setTimeout(unsigned, unsigned) {}
// Does not follow setTimeout(): after setTimeout(60, 60) it still gives 0. The two enabled queries
// below likewise stay false whatever their setters were given.
unsigned KivtQwtpUtil::getTimeout() const { return 0; }
void KivtQwtpUtil::setNoBlockRecvMessagetBoundary() {}
void KivtQwtpUtil::setTimeoutMonitorSending(bool) {}
bool KivtQwtpUtil::isTimeoutMonitorSendingEnabled() const { return false; }
void KivtQwtpUtil::setSignalHandling(bool) {}
bool KivtQwtpUtil::isSignalHandlingEnabled() const { return false; }
void KivtQwtpUtil::setCloseProhibited(bool) {}
void KivtQwtpUtil::notifySenderFinished() {}
void KivtQwtpUtil::setBandwidthManagement(long long, long long, KivtBandwidthManagedChannelContext*,
    KivtBandwidthManagedChannelContext*, bool, bool) {
}
// Leaves its four arguments as they were, so the caller must set them beforehand.
void KivtQwtpUtil::queryBandwidthManagement(long long&, long long&, bool&, bool&) const {}
// Only the length is kept, as a running total: sends of 100 and 50 bytes leave 150 in the record.
void KivtQwtpUtil::s_send(const void*, size_t length, int) { qwtpStandIn.sent += length; }
void KivtQwtpUtil::s_flush() {}
// Reports 0 bytes at once and leaves the buffer untouched; a loop that waits for data through this
// util would not end.
size_t KivtQwtpUtil::s_recv(void*, size_t, int, bool) { return 0; }
void KivtQwtpUtil::s_close(bool, bool) {}
void KivtQwtpUtil::s_just_close(bool) {}
int KivtQwtpUtil::getSock() const { return qwtpStandIn.handle; }
void KivtQwtpUtil::queryTransportEndPointDescription(std::string&, std::string&, std::string&) {}
int64_t KivtQwtpUtil::elapsed() const { return 0; }
// Stays 0 after s_send() too; the bytes sent are found only in the record.
int64_t KivtQwtpUtil::tx() const { return 0; }
int64_t KivtQwtpUtil::rx() const { return 0; }
double KivtQwtpUtil::mean_tx() const { return 0.0; }
double KivtQwtpUtil::mean_rx() const { return 0.0; }
// The bool behind the pointer is not set, here and in realt_rx().
double KivtQwtpUtil::realt_tx(int32_t, bool*) { return 0.0; }
double KivtQwtpUtil::realt_rx(int32_t, bool*) { return 0.0; }
int64_t KivtQwtpUtil::limit_tx() { return 0; }
int64_t KivtQwtpUtil::limit_rx() { return 0; }

// The handle is dropped and the QwTP record is left alone, so making a WebSocket util does not
// disturb a running QwTP check.
KivtWebSocketUtil::KivtWebSocketUtil(int, bool, bool) {}
KivtWebSocketUtil::~KivtWebSocketUtil() = default;
void KivtWebSocketUtil::exportViaIPCIOFilter(::_kiv::ipc::KivInterProcessIOFilter*) {}
void KivtWebSocketUtil::importViaIPCIOFilter(::_kiv::ipc::KivInterProcessIOFilter*) {}
void KivtWebSocketUtil::setupStatisticsRecording(unsigned int, const ::_kiv::util::KivuStatisticsRecorderParameters&) {
}
unsigned int KivtWebSocketUtil::getStatisticsRecordingInterval() { return 0; }
bool KivtWebSocketUtil::runStatisticsRecording(timeval*, bool) { return false; }
void KivtWebSocketUtil::teardownStatisticsRecording() {}
const std::string& KivtWebSocketUtil::getStatisticsRecordingDestination() const {
    static const std::string empty;
    return empty;
}
const ::_kiv::util::KivuStatisticsRecorderParameters& KivtWebSocketUtil::getStatisticsRcordingParameters() const {
    // Throws for the same reason as the QwTP getter: there is no object to return a reference to.
    throw ::luzo::_rt::LuzoIllegalStateException(CLAZZ, __LINE__);
}
void KivtWebSocketUtil::setTimeout(unsigned, unsigned) {}
unsigned KivtWebSocketUtil::getTimeout() const { return 0; }
void KivtWebSocketUtil::setNoBlockRecvMessagetBoundary() {}
void KivtWebSocketUtil::setTimeoutMonitorSending(bool) {}
bool KivtWebSocketUtil::isTimeoutMonitorSendingEnabled() const { return false; }
void KivtWebSocketUtil::setSignalHandling(bool) {}
bool KivtWebSocketUtil::isSignalHandlingEnabled() const { return false; }
void KivtWebSocketUtil::setCloseProhibited(bool) {}
void KivtWebSocketUtil::notifySenderFinished() {}
void KivtWebSocketUtil::setBandwidthManagement(long long, long long, KivtBandwidthManagedChannelContext*,
    KivtBandwidthManagedChannelContext*, bool, bool) {
}
void KivtWebSocketUtil::queryBandwidthManagement(long long&, long long&, bool&, bool&) const {}
// Unlike the QwTP send, this leaves no trace, so a test cannot tell from here that anything was
// sent.
void KivtWebSocketUtil::s_send(const void*, size_t, int) {}
void KivtWebSocketUtil::s_flush() {}
size_t KivtWebSocketUtil::s_recv(void*, size_t, int, bool) { return 0; }
void KivtWebSocketUtil::s_close(bool, bool) {}
void KivtWebSocketUtil::s_just_close(bool) {}
// Always -1, whatever handle the constructor was given, while the QwTP util returns its recorded
// one.
int KivtWebSocketUtil::getSock() const { return -1; }
void KivtWebSocketUtil::queryTransportEndPointDescription(std::string&, std::string&, std::string&) {}
int64_t KivtWebSocketUtil::elapsed() const { return 0; }
int64_t KivtWebSocketUtil::tx() const { return 0; }
int64_t KivtWebSocketUtil::rx() const { return 0; }
double KivtWebSocketUtil::mean_tx() const { return 0.0; }
double KivtWebSocketUtil::mean_rx() const { return 0.0; }
double KivtWebSocketUtil::realt_tx(int32_t, bool*) { return 0.0; }
double KivtWebSocketUtil::realt_rx(int32_t, bool*) { return 0.0; }
int64_t KivtWebSocketUtil::limit_tx() { return 0; }
int64_t KivtWebSocketUtil::limit_rx() { return 0; }

// One fixed pair matches, in this order: (1, 2) is true and (2, 1) is false, so a test can reach
// both answers and notice swapped arguments.
bool KivtQwtpUtil::hasPorts(unsigned short local, unsigned short peer) const { return local == 1 && peer == 2; }
// Overwrites the last value, as the mode name below does; the record shows the latest call, not a
// history.
void KivtQwtpUtil::setCongestionMode(uint16_t flags) { qwtpStandIn.flags = flags; }
void KivtQwtpUtil::notifyQwtpCongestionMode(const std::string& name) { qwtpStandIn.mode = name; }
// Hands back the target of the latest constructor call, so a test can follow the value through the
// holder.
long long KivtQwtpUtil::applyTargetThroughput() { return qwtpStandIn.target; }
// No port matches, so a lookup by port never finds a WebSocket util.
bool KivtWebSocketUtil::hasPorts(unsigned short) const { return false; }

}  // namespace _kiv::transport
