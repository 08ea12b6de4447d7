#include "driver/rename/initiator/kivdi_rename_events.h"

#include "driver/kivd_utility.h"
#include "foundation/log/luzo_log.h"

namespace _kiv::driver::rename::initiator {

void KivdiRenameEventListenerImpl::onBegin(KivdRenameEvent&) { _LUZOLogDebug(CLAZZ, 0, __LINE__, "on_begin ..."); }
void KivdiRenameEventListenerImpl::onCompleted(KivdRenameEvent&) {
    _LUZOLogDebug(CLAZZ, 0, __LINE__, "on_completed ...");
}
void KivdiRenameEventListenerImpl::onFailed(KivdRenameEvent& event) {
    _LUZOLogDebug(CLAZZ, 0, __LINE__, "on_failed %04X ...", static_cast<unsigned>(event.getReason()));
}
void KivdiRenameEventListenerImpl::fileOnWaiting(KivdiRenameFileEvent& e) {
    _LUZOLogDebug(CLAZZ, 0, __LINE__, "file_on_waiting %u, %s ...", e.getSequence(), ::_kiv::driver::KivdUtility::printable(e.getPath()).c_str());
}
void KivdiRenameEventListenerImpl::fileOnConfirming(KivdiRenameFileEvent& e) {
    _LUZOLogDebug(CLAZZ, 0, __LINE__, "file_on_confirming %u, %s ...", e.getSequence(), ::_kiv::driver::KivdUtility::printable(e.getPath()).c_str());
}
void KivdiRenameEventListenerImpl::fileOnAccepted(KivdiRenameFileEvent& e) {
    _LUZOLogDebug(CLAZZ, 0, __LINE__, "file_on_accepted %u, %s ...", e.getSequence(), ::_kiv::driver::KivdUtility::printable(e.getPath()).c_str());
}
void KivdiRenameEventListenerImpl::fileOnRenaming(KivdiRenameFileEvent& e) {
    _LUZOLogDebug(CLAZZ, 0, __LINE__, "file_on_renaming %u, %s ...", e.getSequence(), ::_kiv::driver::KivdUtility::printable(e.getPath()).c_str());
}
void KivdiRenameEventListenerImpl::fileOnRenamed(KivdiRenameFileEvent& e) {
    _LUZOLogDebug(CLAZZ, 0, __LINE__, "file_on_renamed %u, renamed=%d, %s ...", e.getSequence(),
                  e.isRenamed() ? 1 : 0, ::_kiv::driver::KivdUtility::printable(e.getPath()).c_str());
}
void KivdiRenameEventListenerImpl::fileOnNotifying(KivdiRenameFileEvent& e) {
    _LUZOLogDebug(CLAZZ, 0, __LINE__, "file_on_notifying %u, %s ...", e.getSequence(), ::_kiv::driver::KivdUtility::printable(e.getPath()).c_str());
}
void KivdiRenameEventListenerImpl::fileOnCompleted(KivdiRenameFileEvent& e) {
    _LUZOLogDebug(CLAZZ, 0, __LINE__, "file_on_completed %u, %s ...", e.getSequence(), ::_kiv::driver::KivdUtility::printable(e.getPath()).c_str());
}
void KivdiRenameEventListenerImpl::fileOnRejected(KivdiRenameFileEvent& e) {
    _LUZOLogDebug(CLAZZ, 0, __LINE__, "file_on_rejected %u, %s, reason=%04X ...", e.getSequence(),
                  ::_kiv::driver::KivdUtility::printable(e.getPath()).c_str(), static_cast<unsigned>(e.getReason()));
}
void KivdiRenameEventListenerImpl::fileOnError(KivdiRenameFileEvent& e) {
    _LUZOLogDebug(CLAZZ, 0, __LINE__, "file_on_error %u, %s, reason=%04X ...", e.getSequence(), ::_kiv::driver::KivdUtility::printable(e.getPath()).c_str(),
                  static_cast<unsigned>(e.getReason()));
}

}  // namespace _kiv::driver::rename::initiator
