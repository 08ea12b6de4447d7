#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "cli/common/prop/kiv_cli_property.h"
#include "cli/common/prop/kiv_cli_scalar_properties.h"

namespace _kiv::_cli::_common::prop {

// "HOST[:PORT]" of a remote operation call; the port is absent when the text gives none.
class KivCLIRemoteOperationCallProperty : public KivCLICompositeProperty {
public:
    static constexpr const char* CLAZZ = "_kiv::_cli::_common::prop::KivCLIRemoteOperationCallProperty";

    static constexpr const char* HOSTNAME_ = "hostname";
    static constexpr const char* PORT_ = "port";

    KivCLIRemoteOperationCallProperty() = default;
    KivCLIRemoteOperationCallProperty(const std::string& name, const std::string& id, bool given)
        : KivCLICompositeProperty(name, id, given) {}
    ~KivCLIRemoteOperationCallProperty() override;

    static KivCLIRemoteOperationCallProperty* createInstance(const std::string& name, const std::string& text,
                                                             bool hasDefault);

    KivCLIRemoteOperationCallProperty* createClone() const override;
    void update(const std::string& text) override;

    const std::string& getHostname() const;
    bool hasPort() const { return port_ != nullptr; }
    uint16_t getPort() const;

private:
    void _parse(const std::string& text);

    std::unique_ptr<KivCLIStringProperty> hostname_;
    std::unique_ptr<KivCLIUShortProperty> port_;
};

}  // namespace _kiv::_cli::_common::prop
