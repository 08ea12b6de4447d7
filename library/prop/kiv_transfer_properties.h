#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "library/prop/kiv_operation_properties.h"
#include "library/prop/kiv_property_table.h"
#include "library/prop/kiv_transfer_properties_table.h"

namespace kiv::_prop {

// Every setting of one synchronising transfer a program gives through the public interface, on top
// of the operation record. Setters check and keep; adding the own-files exclude rule expands it.
class KivTransferProperties : public KivOperationProperties {
public:
    static constexpr const char* CLAZZ = "kiv::_prop::KivTransferProperties";

    // The most entries an ahead listing by count may keep.
    static constexpr uint64_t AHEAD_LISTING_COUNT_MAX_ = 49500;

    KivTransferProperties();
    KivTransferProperties(const KivTransferProperties& other);
    KivTransferProperties& operator=(const KivTransferProperties& other);
    ~KivTransferProperties() override;
    KivTransferProperties* createClone() const override;

    KIV_PROP_DECLARE_ACCESSORS(KIV_TRANSFER_PROPERTIES_TABLE)

private:
    static bool _supportedCopyMode(int32_t mode);
    static bool _supportedOverwriteMode(int32_t mode);
    static bool _supportedFailAction(int32_t action);
    static bool _supportedAheadListingExtensionType(int32_t kind);
    static bool _supportedFileIOExtensionPreAllocation(int32_t kind);
    static bool _supportedFileIOExtensionAlignedMalloc(int32_t kind);

    void _copyInDeep(const KivTransferProperties& other);
    void _addSyncExFilter(const std::string& rule);

    KIV_PROP_DECLARE_MEMBERS(KIV_TRANSFER_PROPERTIES_TABLE)

    std::vector<std::string> syncExFilters_;
    // How many own-files exclude rules were added; from the third on they add nothing.
    uint16_t kivFilesRuleCount_ = 0;
    // Iteration state, not a setting.
    mutable size_t syncExFilterCursor_ = 0;
};

}  // namespace kiv::_prop
