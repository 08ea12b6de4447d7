#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "cli/common/prop/kiv_cli_property.h"

namespace _kiv::_cli::kivsync {

// The filter rules of the command line in the order they were given, each already in its long
// form; the transfer setup copies them into the command.
class KivCLIFiltersProperty : public ::_kiv::_cli::_common::prop::KivCLICompositeProperty {
public:
    static constexpr const char* CLAZZ = "_kiv::_cli::kivsync::KivCLIFiltersProperty";

    KivCLIFiltersProperty(const std::string& name, bool hasDefault);
    ~KivCLIFiltersProperty() override;

    static KivCLIFiltersProperty* createInstance(const std::string& name, const std::string& firstRule,
                                                 bool hasDefault);

    KivCLIFiltersProperty* createClone() const override;
    // A filter list is never set from one text: always LuzoRuntimeException.
    void update(const std::string& text) override;

    virtual void clearFilters();
    virtual void addFilter(const std::string& rule);

    size_t getNumberOfFilters() const { return rules_.size(); }
    void resetFiltersIterator() { position_ = 0; }
    bool hasNextFilter() const { return position_ < rules_.size(); }
    // The next rule, then moves on; past the last one an illegal state.
    std::string getNextFilter();

private:
    void _copyInDeep(const KivCLIFiltersProperty& other);

    std::vector<std::string> rules_;
    size_t position_ = 0;
};

}  // namespace _kiv::_cli::kivsync
