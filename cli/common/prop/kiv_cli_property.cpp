/*
 * Holds the shared base state of properties: name, id and given flag. A subclass's createClone
 * calls _copyInDeep for these and must copy its own value or parts itself.
 */
#include "cli/common/prop/kiv_cli_property.h"

namespace _kiv::_cli::_common::prop {

KivCLIProperty::KivCLIProperty(const std::string& name, const std::string& id, bool given)
    : name_(name), id_(id), given_(given) {}

KivCLIProperty::~KivCLIProperty() { _destruct(); }

void KivCLIProperty::_copyInDeep(const KivCLIProperty& other) {
    if (this == &other) return;
    name_ = other.name_;
    id_ = other.id_;
    given_ = other.given_;
}

KivCLIPrimitiveProperty::~KivCLIPrimitiveProperty() = default;

KivCLICompositeProperty::~KivCLICompositeProperty() = default;

}  // namespace _kiv::_cli::_common::prop
