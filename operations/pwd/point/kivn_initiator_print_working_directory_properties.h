#pragma once

#include "protocol/session/records/kivn_initiator_properties.h"

namespace _kiv::node {

// What a client needs to ask for the session's working directory: the common client settings
// and the two choices, logical and physical. The operation handler turns them into option bits.
class KivnInitiatorPrintWorkingDirectoryProperties : public KivnInitiatorProperties {
public:
    static constexpr const char* CLAZZ = "_kiv::node::KivnInitiatorPrintWorkingDirectoryProperties";

    KivnInitiatorPrintWorkingDirectoryProperties() = default;
    KivnInitiatorPrintWorkingDirectoryProperties(const KivnInitiatorPrintWorkingDirectoryProperties& other);
    KivnInitiatorPrintWorkingDirectoryProperties& operator=(const KivnInitiatorPrintWorkingDirectoryProperties& other);
    ~KivnInitiatorPrintWorkingDirectoryProperties() override;

    // LuzoStdException when it cannot be allocated; the caller deletes it.
    KivnInitiatorPrintWorkingDirectoryProperties* createClone() const override;

    bool isLogical() const { return logical_; }
    void setLogical(bool on) { logical_ = on; }
    bool isPhysical() const { return physical_; }
    void setPhysical(bool on) { physical_ = on; }

protected:
    // Clears both choices.
    void _destruct();

private:
    bool logical_ = false;
    bool physical_ = false;
};

}  // namespace _kiv::node
