/*
 * Generates the bodies of the logging listener from the callback lists in its header. Each macro
 * below is applied to one list, so a callback added to that list gets its declaration, override
 * and body together.
 */
#include "driver/transfer/initiator/kivdti_event_listener.h"

#include "foundation/log/luzo_log.h"

namespace _kiv::driver::transfer::initiator {

#define KIVDTI_DEFINE_RUN(name)                                                    \
    void KivdtiEventListenerImpl::name(::_kiv::driver::transfer::KivdtEvent&) { \
        _LUZOLogDebug(CLAZZ, 0, __LINE__, #name);                                  \
    }
// The stringized name joins the format literal beside it at compile time: fileOnError with reason
// 0x12 logs "fileOnError (reason=0x0012)".
#define KIVDTI_DEFINE_FILE(name)                                                        \
    void KivdtiEventListenerImpl::name(KivdtiFileEvent& event) {                        \
        _LUZOLogDebug(CLAZZ, 0, __LINE__, #name " (reason=0x%04X)", event.getReason()); \
    }
#define KIVDTI_DEFINE_SYNC(name)                                                        \
    void KivdtiEventListenerImpl::name(KivdtiSyncFileEvent& event) {                    \
        _LUZOLogDebug(CLAZZ, 0, __LINE__, #name " (reason=0x%04X)", event.getReason()); \
    }
KIVDT_RUN_EVENT_CALLBACKS(KIVDTI_DEFINE_RUN)
KIVDTI_FILE_EVENT_CALLBACKS(KIVDTI_DEFINE_FILE)
KIVDTI_SYNC_FILE_EVENT_CALLBACKS(KIVDTI_DEFINE_SYNC)

}  // namespace _kiv::driver::transfer::initiator
