#include "cli/common/prop/kiv_cli_remote_operation_call_property.h"

#include <vector>

#include "cli/common/prop/kiv_cli_number_text.h"
#include "cli/common/prop/kiv_cli_text_fields.h"
#include "runtime/kiv_text.h"

namespace _kiv::_cli::_common::prop {

KivCLIRemoteOperationCallProperty::~KivCLIRemoteOperationCallProperty() = default;

KivCLIRemoteOperationCallProperty* KivCLIRemoteOperationCallProperty::createInstance(const std::string& name,
                                                                                     const std::string& text,
                                                                                     bool hasDefault) {
    auto property = _allocate<KivCLIRemoteOperationCallProperty>(__LINE__, name, std::string(), !hasDefault);
    property->_parse(text);
    return property.release();
}

KivCLIRemoteOperationCallProperty* KivCLIRemoteOperationCallProperty::createClone() const {
    auto clone = _allocate<KivCLIRemoteOperationCallProperty>(__LINE__);
    clone->_copyInDeep(*this);
    clone->hostname_ = _cloneOf(hostname_);
    clone->port_ = _cloneOf(port_);
    return clone.release();
}

void KivCLIRemoteOperationCallProperty::update(const std::string& text) {
    _onSetting();
    _parse(text);
    _onSet();
}

void KivCLIRemoteOperationCallProperty::_parse(const std::string& text) {
    std::vector<std::string> fields = splitFields(text, ":", 2);
    if (fields.empty()) throw ::luzo::_rt::LuzoIllegalArgumentException(CLAZZ, __LINE__);
    // The port is checked before anything is stored, so a refused text changes nothing; a
    // number beyond 16 bits is refused rather than wrapped to another port.
    std::unique_ptr<KivCLIUShortProperty> port;
    if (fields.size() > 1) {
        long long value = 0;
        if (!KivCLINumberText::read(fields[1].c_str(), 0, UINT16_MAX, value)) {
            throw ::luzo::_rt::LuzoIllegalArgumentException(CLAZZ, __LINE__);
        }
        port.reset(KivCLIUShortProperty::createInstance(PORT_, static_cast<uint16_t>(value), false));
    }
    if (hostname_) {
        hostname_->update(fields[0]);
    } else {
        hostname_.reset(KivCLIStringProperty::createInstance(HOSTNAME_, fields[0], false));
    }
    port_ = std::move(port);
}

const std::string& KivCLIRemoteOperationCallProperty::getHostname() const {
    return _checkPart(hostname_, CLAZZ, __LINE__).getValue();
}

uint16_t KivCLIRemoteOperationCallProperty::getPort() const { return _checkPart(port_, CLAZZ, __LINE__).getValue(); }

}  // namespace _kiv::_cli::_common::prop
