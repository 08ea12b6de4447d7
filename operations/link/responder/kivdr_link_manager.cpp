#include "operations/link/responder/kivdr_link_manager.h"

#include <limits>
#include <memory>

#include "driver/kivd_runner.h"
#include "foundation/log/luzo_log.h"
#include "foundation/log/luzo_output_log.h"
#include "foundation/rt/exceptions.h"
#include "operations/link/session/kivd_link_session_adapters.h"
#include "operations/link/session/kivd_link_session_manager.h"
#include "protocol/session/records/kivd_exception.h"

template class ::_kiv::driver::KivdOperationResponderFilesManager<
    ::_kiv::driver::link::responder::KivdrLinkManager, ::_kiv::driver::link::responder::KivdrLinkManagerTypes>;

namespace _kiv::driver::link::responder {

namespace lr = ::luzo::_rt;

KivdrLinkFile::~KivdrLinkFile() = default;

uint8_t KivdrLinkFile::updateState(uint8_t state, uint8_t* previous) {
    std::lock_guard<std::mutex> lock(_getMutex());
    return _updateState(state, previous);
}

uint8_t KivdrLinkFile::updateState(uint8_t state, uint16_t reason, uint8_t* previous) {
    std::lock_guard<std::mutex> lock(_getMutex());
    return _updateState(state, reason, previous);
}

KivdrLinkManager::KivdrLinkManager() = default;

KivdrLinkManager::~KivdrLinkManager() {
    adapter_ = nullptr;
}

void KivdrLinkManager::setSessionResponder(session::KivdLinkResponderSessionAdapter* adapter) {
    ::_kiv::driver::kivdSetOnce(adapter_, adapter, CLAZZ, __LINE__);
    KivdOperationResponderFilesManager::setSessionResponder(adapter);
}

session::KivdLinkResponderSessionAdapter* KivdrLinkManager::_checkAdapter() const {
    if (adapter_ == nullptr) {
        throw lr::LuzoIllegalStateException(CLAZZ, __LINE__);
    }
    return adapter_;
}

}  // namespace _kiv::driver::link::responder
