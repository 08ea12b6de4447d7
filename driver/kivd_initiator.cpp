/*
 * Hands the initiator's converter and counters to the shared timed helpers, which raise while no
 * converter is set. The converter is borrowed, so the destructor only clears the pointer.
 */
#include "driver/kivd_initiator.h"

#include "driver/kivd_conversion_timer.h"

namespace _kiv::driver {

KivdInitiator::~KivdInitiator() { converter_ = nullptr; }

::_kiv::proto::KivpString* KivdInitiator::convert(const std::string& text) {
    return kivdTimedConvert(converter_, statistics_, text, CLAZZ, __LINE__);
}

std::string KivdInitiator::invert(const ::_kiv::proto::KivpString& bytes) {
    return kivdTimedInvert(converter_, statistics_, bytes, CLAZZ, __LINE__);
}

namespace ctrl {

KivdcInitiator::~KivdcInitiator() = default;

}  // namespace ctrl

}  // namespace _kiv::driver
