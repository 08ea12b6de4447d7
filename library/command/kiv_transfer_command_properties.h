#pragma once

#include <cstdint>
#include <string>

#include "library/command/kiv_command_properties.h"
#include "library/prop/kiv_transfer_properties.h"

namespace kiv::command {

// What a program sets for one synchronising transfer before it creates the transfer command: the
// common settings and, forwarded to the transfer record, the transfer's own.
class KivTransferCommandProperties : public KivCommandProperties {
public:
    static constexpr const char* CLAZZ = "kiv::command::KivTransferCommandProperties";

    // A new object with default records; the caller owns it.
    static KivTransferCommandProperties* createInstance();

    ~KivTransferCommandProperties() override;
    KivTransferCommandProperties* createClone() const override;

// The provider decides whether sources may be appended while a run goes on; programs do not.
#define KIV_COMMAND_SLOT_isSourceAppendable ~, SKIP
#define KIV_COMMAND_RECORD transferProps_
    KIV_COMMAND_FACE(PLAIN, KIV_TRANSFER_PROPERTIES_TABLE)
#undef KIV_COMMAND_RECORD
#undef KIV_COMMAND_SLOT_isSourceAppendable

    // The rate limits the host record keeps.
    KIV_COMMAND_FACE(SHOWN, KIV_HOST_PROPERTIES_TABLE)

    // Option texts to the kinds setFileIOExtensionPreAllocation and setFileIOExtensionAlignedMalloc
    // take; any letter case, whole texts only.
    static int32_t toFileIOExtensionPreAllocation(const std::string& text);
    static int32_t toFileIOExtensionAlignedMalloc(const std::string& text);

protected:
    KivTransferCommandProperties();

    ::kiv::_prop::KivTransferProperties transferProps_;
};

}  // namespace kiv::command
