#include "cli/kivsync/kiv_cli_synchronize_configuration_properties.h"

#include <cinttypes>
#include <climits>
#include <cstdio>
#include <new>

#include "cli/common/front/kiv_cli_configuration_command_setup.h"
#include "cli/common/prop/kiv_cli_number_text.h"
#include "cli/common/prop/kiv_cli_property_exception.h"
#include "foundation/rt/exceptions.h"
#include "library/command/kiv_transfer_command_properties.h"
#include "runtime/kiv_text.h"

namespace _kiv::_cli::kivsync {

using ::_kiv::_cli::_common::prop::KivCLIIntegerProperty;
using ::_kiv::_cli::_common::prop::KivCLIPropertyException;
using ::_kiv::_cli::_common::prop::KivCLIUIntegerProperty;
using Reader = ::_kiv::_cli::_common::prop::KivCLIClientConfigurationProperties;

const std::string KivCLISynchronizeConfigurationProperties::AUTO_RERUN_TRIALS_ = "AutoRerunTrials";
const std::string KivCLISynchronizeConfigurationProperties::AUTO_RERUN_TRIAL_INTERVAL_ = "AutoRerunTrialInterval";

KivCLISynchronizeConfigurationProperties* KivCLISynchronizeConfigurationProperties::createInstance() {
    try {
        return new KivCLISynchronizeConfigurationProperties();
    } catch (const std::bad_alloc& e) {
        throw ::luzo::_rt::LuzoStdException(CLAZZ, __LINE__, e);
    }
}

KivCLISynchronizeConfigurationProperties::KivCLISynchronizeConfigurationProperties()
    : trials_(KivCLIIntegerProperty::createInstance(AUTO_RERUN_TRIALS_, -1, true)),
      interval_(KivCLIUIntegerProperty::createInstance(AUTO_RERUN_TRIAL_INTERVAL_, 30u, true)) {}

KivCLISynchronizeConfigurationProperties::~KivCLISynchronizeConfigurationProperties() = default;

std::vector<std::string> KivCLISynchronizeConfigurationProperties::getOptionNames() {
    std::vector<std::string> names = Reader::getOptionNames();
    names.push_back(AUTO_RERUN_TRIALS_);
    names.push_back(AUTO_RERUN_TRIAL_INTERVAL_);
    return names;
}

bool KivCLISynchronizeConfigurationProperties::update(const char* key, const char** values) {
    if (_update(key, values)) return true;
    if (key == nullptr) throw ::luzo::_rt::LuzoNullPointerException(CLAZZ, __LINE__);
    if (::_kiv::_rt::tcscasecmp(key, INCLUDE_) == 0) {
        _updateNestedInclude(values);
    } else if (::_kiv::_rt::tcscasecmp(key, AUTO_RERUN_TRIALS_.c_str()) == 0) {
        _updateAutoRerunTrials(values);
    } else if (::_kiv::_rt::tcscasecmp(key, AUTO_RERUN_TRIAL_INTERVAL_.c_str()) == 0) {
        _updateAutoRerunTrialInterval(values);
    } else {
        throw KivCLIPropertyException(CLAZZ, __LINE__, KivCLIPropertyException::UNKNOWN_KEY);
    }
    return true;
}

void KivCLISynchronizeConfigurationProperties::_updateAutoRerunTrials(const char** values) {
    if (_countValues(values) != 1) {
        throw KivCLIPropertyException(CLAZZ, __LINE__, KivCLIPropertyException::WRONG_NUMBER_OF_VALUES);
    }
    // A text that is no number is refused as a value; one outside 32 bits is an illegal argument
    // (the reader's code 255).
    const long long number = _numberOf(AUTO_RERUN_TRIALS_, values[0], LLONG_MIN, LLONG_MAX, "not a number");
    trials_->update(std::to_string(number));
}

void KivCLISynchronizeConfigurationProperties::_updateAutoRerunTrialInterval(const char** values) {
    if (_countValues(values) != 1) {
        throw KivCLIPropertyException(CLAZZ, __LINE__, KivCLIPropertyException::WRONG_NUMBER_OF_VALUES);
    }
    // A negative interval would wrap to a wait of many years.
    const long long value = _numberOf(AUTO_RERUN_TRIAL_INTERVAL_, values[0], 0, UINT32_MAX,
                                      ::_kiv::_cli::_common::prop::KivCLINumberText::range(0, UINT32_MAX));
    interval_->setValue(static_cast<uint32_t>(value));
}

void KivCLISynchronizeConfigurationProperties::validate() { _validate(); }

void KivCLISynchronizeConfigurationProperties::print(int level) const {
    _onBeforePrint();
    if (level >= 2) {
        const int32_t trials = getAutoRerunTrials();
        const unsigned long interval = getAutoRerunTrialInterval();
        if (trials < 0) {
            std::printf(" %-32s : unlimited (interval %lu secs)\n", AUTO_RERUN_TRIALS_.c_str(), interval);
        } else {
            std::printf(" %-32s : %ld (interval %lu secs)\n", AUTO_RERUN_TRIALS_.c_str(), static_cast<long>(trials),
                        interval);
        }
    }
    _print(level, false);
    _onAfterPrint(level);
}

void KivCLISynchronizeConfigurationProperties::_checkAutoRerunTrials() const {
    if (!trials_) throw ::luzo::_rt::LuzoIllegalStateException(CLAZZ, __LINE__);
}

void KivCLISynchronizeConfigurationProperties::_checkAutoRerunTrialInterval() const {
    if (!interval_) throw ::luzo::_rt::LuzoIllegalStateException(CLAZZ, __LINE__);
}

int32_t KivCLISynchronizeConfigurationProperties::getAutoRerunTrials() const {
    _checkAutoRerunTrials();
    return trials_->getValue();
}

uint32_t KivCLISynchronizeConfigurationProperties::getAutoRerunTrialInterval() const {
    _checkAutoRerunTrialInterval();
    return interval_->getValue();
}

void KivCLISynchronizeConfigurationProperties::setupCommandProperties(
    ::kiv::command::KivTransferCommandProperties& properties) const {
    properties.setUseProperCopyAndSync(true);
    ::_kiv::_cli::_common::KivCLIConfigurationCommandSetup::loadSessionSettings(properties, *this, true, CLAZZ);
    properties.setTcpCongestionControl(getTcpTransportCongestionControl());
    properties.setTcpSocketSendBuffer(getTcpTransportSocketSendBuffer());
    properties.setSecondaryChannelConcurrentStartInterval(getSecondaryChannelConcurrentStartInterval());
}

}  // namespace _kiv::_cli::kivsync
