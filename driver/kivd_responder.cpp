#include "driver/kivd_responder.h"

#include "driver/kivd_conversion_timer.h"

namespace _kiv::driver {

KivdResponder::~KivdResponder() { converter_ = nullptr; }

::_kiv::proto::KivpString* KivdResponder::convert(const std::string& text) {
    return kivdTimedConvert(converter_, statistics_, text, CLAZZ, __LINE__);
}

std::string KivdResponder::invert(const ::_kiv::proto::KivpString& bytes) {
    return kivdTimedInvert(converter_, statistics_, bytes, CLAZZ, __LINE__);
}

std::string KivdResponder::invert(uint16_t length, const uint8_t* bytes) {
    return kivdTimedInvert(converter_, statistics_, bytes, length, CLAZZ, __LINE__);
}

namespace ctrl {

KivdcResponder::~KivdcResponder() = default;

}  // namespace ctrl

}  // namespace _kiv::driver
