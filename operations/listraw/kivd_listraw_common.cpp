#include <new>

#include "foundation/log/luzo_log.h"
#include "foundation/rt/exceptions.h"
#include "operations/listraw/kivd_listraw_initiator.h"
#include "operations/listraw/kivd_listraw_loader.h"
#include "operations/listraw/kivd_listraw_responder.h"
#include "operations/listraw/kivd_listraw_types.h"

namespace _kiv::driver::listraw {

namespace lr = ::luzo::_rt;

bool kivdListRawRefusalOf(const std::string& text, std::string& path, std::string& cause) {
    const std::string lead = KIVD_LISTRAW_REFUSAL;
    if (text.rfind(lead, 0) != 0) {
        return false;
    }
    const size_t end = text.rfind("' : ");
    if (end == std::string::npos || end < lead.size()) {
        path = text.substr(lead.size());
        cause.clear();
        return true;
    }
    path = text.substr(lead.size(), end - lead.size());
    cause = text.substr(end + 4);
    if (!cause.empty() && cause.back() == '.') {
        cause.pop_back();
    }
    return true;
}

KivdListRawText* KivdListRawText::createInstance(uint16_t sequence, const std::string& text, bool lineBreak) {
    auto* record = new (std::nothrow) KivdListRawText(sequence, text, lineBreak);
    if (record == nullptr) {
        throw lr::LuzoStdException(CLAZZ, __LINE__, std::bad_alloc());
    }
    return record;
}

KivdListRawText* KivdListRawText::createClone() const { return createInstance(sequence_, text_, lineBreak_); }

const std::string& KivdListRawProperties::nextPath() {
    if (position_ >= paths_.size()) {
        throw lr::LuzoIllegalStateException(CLAZZ, __LINE__);
    }
    return paths_[position_++];
}

void KivdListRawProperties::_setup(session::KivdListRawSessionManager* sessionManager,
                                   const ::_kiv::node::KivnProperties& nodeProperties,
                                   ::_kiv::driver::KivdStringConverter* converter) {
    if (sessionManager == nullptr) {
        throw lr::LuzoNullPointerException(CLAZZ, __LINE__);
    }
    KivdProperties::_setup(sessionManager, nodeProperties, converter);
    queryType_ = sessionManager->isQueryType();
    options_ = sessionManager->getOptions();
    const uint16_t count = sessionManager->getNumberOfPaths();
    for (uint16_t index = 0; index < count; index++) {
        addPath(sessionManager->getPath(index));
    }
}

void KivdListRawLoader::load(session::KivdListRawSessionManager* sessionManager,
                             const ::_kiv::node::KivnProperties& nodeProperties,
                             ::_kiv::driver::KivdStringConverter* converter, KivdListRawInitiator** initiator,
                             KivdListRawResponder** responder) {
    if (sessionManager == nullptr || initiator == nullptr || responder == nullptr) {
        throw lr::LuzoNullPointerException(CLAZZ, __LINE__);
    }
    if (sessionManager->isInitiator()) {
        *initiator = KivdListRawInitiator::load(sessionManager, nodeProperties, converter);
        if (*initiator == nullptr) {
            throw lr::LuzoNullPointerException(CLAZZ, __LINE__);
        }
    } else {
        *responder = KivdListRawResponder::load(sessionManager, nodeProperties, converter);
        if (*responder == nullptr) {
            throw lr::LuzoNullPointerException(CLAZZ, __LINE__);
        }
    }
}

KivdListRawInitiator::~KivdListRawInitiator() {
    invoker_.stop();
    invoker_.join();
}

KivdListRawInitiator* KivdListRawInitiator::load(session::KivdListRawSessionManager* sessionManager,
                                                 const ::_kiv::node::KivnProperties& nodeProperties,
                                                 ::_kiv::driver::KivdStringConverter* converter) {
    std::unique_ptr<KivdListRawInitiator> initiator(new (std::nothrow) KivdListRawInitiator(sessionManager, converter));
    if (!initiator) {
        delete sessionManager;
        throw lr::LuzoStdException(CLAZZ, __LINE__, std::bad_alloc());
    }
    initiator->manager_.notifyLoading();
    initiator->_setup(nodeProperties);
    initiator->manager_.notifyLoaded();
    return initiator.release();
}

void KivdListRawInitiator::_setup(const ::_kiv::node::KivnProperties& nodeProperties) {
    session::KivdListRawInitiatorSessionAdapter* adapter = _bindAdapter(this);
    manager_.setSessionInitiator(adapter);
    manager_.setup(_sessionManager(), nodeProperties, _getStringConverter());
    invoker_.setSessionInitiator(adapter);
    invoker_.setManager(&manager_);
    manager_.setCommandInvokerState(&invoker_.getState());
    invoker_.setup();
}

void KivdListRawInitiator::unload() {
    manager_.notifyUnloading();
    invoker_.stop();
    invoker_.join();
    manager_.notifyUnloaded();
}

void KivdListRawInitiator::notifyRequestModuleFinished(uint8_t module) {
    if (manager_.isLoaded()) {
        _LUZOLogDebug(CLAZZ, 0, __LINE__, "notify_req_module_finished initiator mod_num=%u",
                      static_cast<unsigned>(module));
    }
}

}  // namespace _kiv::driver::listraw
