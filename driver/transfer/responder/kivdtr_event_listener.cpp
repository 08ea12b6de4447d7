/*
 * Defines the receiving side's default event callbacks, each of which only writes a debug log
 * entry. The callback lists apply one macro per event kind, so a name added to a list gets its
 * body here.
 */
#include "driver/transfer/responder/kivdtr_event_listener.h"

#include "foundation/log/luzo_log.h"

namespace _kiv::driver::transfer::responder {

#define KIVDTR_DEFINE_RUN(name)                                                    \
    void KivdtrEventListenerImpl::name(::_kiv::driver::transfer::KivdtEvent&) { \
        _LUZOLogDebug(CLAZZ, 0, __LINE__, #name);                                  \
    }
// The stringized name joins the format text at compile time; a reason of 0x9 prints as 0x0009.
#define KIVDTR_DEFINE_FILE(name)                                                        \
    void KivdtrEventListenerImpl::name(KivdtrFileEvent& event) {                        \
        _LUZOLogDebug(CLAZZ, 0, __LINE__, #name " (reason=0x%04X)", event.getReason()); \
    }
#define KIVDTR_DEFINE_SYNC(name)                                                        \
    void KivdtrEventListenerImpl::name(KivdtrSyncFileEvent& event) {                    \
        _LUZOLogDebug(CLAZZ, 0, __LINE__, #name " (reason=0x%04X)", event.getReason()); \
    }
// Within one list __LINE__ is the same for every callback, so the logged name tells them apart.
KIVDT_RUN_EVENT_CALLBACKS(KIVDTR_DEFINE_RUN)
KIVDTR_FILE_EVENT_CALLBACKS(KIVDTR_DEFINE_FILE)
KIVDTR_SYNC_FILE_EVENT_CALLBACKS(KIVDTR_DEFINE_SYNC)

}  // namespace _kiv::driver::transfer::responder
