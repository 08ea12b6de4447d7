#include "cli/kivsync/kiv_cli_filters_property.h"

#include <memory>
#include <new>

#include "foundation/rt/exceptions.h"

namespace _kiv::_cli::kivsync {

KivCLIFiltersProperty::KivCLIFiltersProperty(const std::string& name, bool hasDefault)
    : KivCLICompositeProperty(name, std::string(), !hasDefault) {}

KivCLIFiltersProperty::~KivCLIFiltersProperty() = default;

KivCLIFiltersProperty* KivCLIFiltersProperty::createInstance(const std::string& name, const std::string& firstRule,
                                                             bool hasDefault) {
    std::unique_ptr<KivCLIFiltersProperty> property = _allocate<KivCLIFiltersProperty>(__LINE__, name, hasDefault);
    property->addFilter(firstRule);
    return property.release();
}

KivCLIFiltersProperty* KivCLIFiltersProperty::createClone() const {
    std::unique_ptr<KivCLIFiltersProperty> clone = _allocate<KivCLIFiltersProperty>(__LINE__, getName(), true);
    clone->_copyInDeep(*this);
    return clone.release();
}

void KivCLIFiltersProperty::_copyInDeep(const KivCLIFiltersProperty& other) {
    KivCLICompositeProperty::_copyInDeep(other);
    try {
        rules_ = other.rules_;
    } catch (const std::bad_alloc& e) {
        throw ::luzo::_rt::LuzoStdException(CLAZZ, __LINE__, e);
    }
    position_ = other.position_;
}

void KivCLIFiltersProperty::update(const std::string&) { throw ::luzo::_rt::LuzoRuntimeException(CLAZZ, __LINE__); }

void KivCLIFiltersProperty::clearFilters() {
    rules_.clear();
    position_ = 0;
}

void KivCLIFiltersProperty::addFilter(const std::string& rule) {
    try {
        rules_.push_back(rule);
    } catch (const std::bad_alloc& e) {
        throw ::luzo::_rt::LuzoStdException(CLAZZ, __LINE__, e);
    }
}

std::string KivCLIFiltersProperty::getNextFilter() {
    if (position_ >= rules_.size()) throw ::luzo::_rt::LuzoIllegalStateException(CLAZZ, __LINE__);
    return rules_[position_++];
}

}  // namespace _kiv::_cli::kivsync
