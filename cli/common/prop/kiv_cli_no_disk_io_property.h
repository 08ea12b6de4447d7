#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "cli/common/prop/kiv_cli_property.h"
#include "cli/common/prop/kiv_cli_scalar_properties.h"

namespace _kiv::_cli::_common::prop {

// "--dry-run-spec=FILES:SIZE": how many files of what size a trial run without disk input
// and output moves. Both are plain decimal numbers (no units).
class KivCLINoDiskIOProperty : public KivCLICompositeProperty {
public:
    static constexpr const char* CLAZZ = "_kiv::_cli::_common::prop::KivCLINoDiskIOProperty";

    static constexpr const char* NUMBER_OF_FILES_ = "numberOfFiles";
    static constexpr const char* FILE_SIZE_ = "fileSize";

    KivCLINoDiskIOProperty() = default;
    KivCLINoDiskIOProperty(const std::string& name, const std::string& id, bool given)
        : KivCLICompositeProperty(name, id, given) {}
    ~KivCLINoDiskIOProperty() override;

    static KivCLINoDiskIOProperty* createInstance(const std::string& name, const std::string& text, bool hasDefault);

    KivCLINoDiskIOProperty* createClone() const override;
    void update(const std::string& text) override;

    uint32_t getNumberOfFiles() const;
    uint64_t getFileSize() const;

private:
    void _parse(const std::string& text);

    std::unique_ptr<KivCLIUIntegerProperty> numberOfFiles_;
    std::unique_ptr<KivCLIULongProperty> fileSize_;
};

}  // namespace _kiv::_cli::_common::prop
