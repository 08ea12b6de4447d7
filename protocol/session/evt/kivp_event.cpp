#include "protocol/session/evt/kivp_event.h"

namespace _kiv::proto::evt {

KivpEvent::~KivpEvent() = default;

KivpTxUnitSizeEvent::~KivpTxUnitSizeEvent() { reset(); }

KivpTxUnitSizeSetupEvent::~KivpTxUnitSizeSetupEvent() { reset(); }

KivpPauseEvent::~KivpPauseEvent() { reset(); }

}  // namespace _kiv::proto::evt
