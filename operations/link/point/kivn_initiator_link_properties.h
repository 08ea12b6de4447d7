#pragma once

#include <cstdint>
#include <string>

#include "node/kivn_single_operation_sources.h"
#include "protocol/session/records/kivn_initiator_properties.h"

namespace _kiv::node {

// What a client needs to run one link operation: the common client settings, the link targets
// (sources), the link name or directory (destination) and the link options. The properties only
// store them; the operation handler turns them into the operation's option word.
class KivnInitiatorLinkProperties : public KivnInitiatorProperties {
public:
    static constexpr const char* CLAZZ = "_kiv::node::KivnInitiatorLinkProperties";

    KivnInitiatorLinkProperties() = default;
    // Copies keep the settings and the sources in order; their cursor is at the end.
    KivnInitiatorLinkProperties(const KivnInitiatorLinkProperties& other);
    KivnInitiatorLinkProperties& operator=(const KivnInitiatorLinkProperties& other);
    ~KivnInitiatorLinkProperties() override;

    // LuzoStdException when it cannot be allocated; the caller deletes it.
    KivnInitiatorLinkProperties* createClone() const override;

    bool isForce() const { return force_; }
    void setForce(bool on) { force_ = on; }
    bool isInteractive() const { return interactive_; }
    void setInteractive(bool on) { interactive_ = on; }
    bool isNoDereference() const { return noDereference_; }
    void setNoDereference(bool on) { noDereference_ = on; }
    bool isSymbolic() const { return symbolic_; }
    void setSymbolic(bool on) { symbolic_ = on; }
    bool isLogical() const { return logical_; }
    void setLogical(bool on) { logical_ = on; }
    bool isPhysical() const { return physical_; }
    void setPhysical(bool on) { physical_ = on; }
    bool getSymlinkTargetExpandRelativeToAbsolute() const { return symlinkTargetExpandRelativeToAbsolute_; }
    void setSymlinkTargetExpandRelativeToAbsolute(bool on) { symlinkTargetExpandRelativeToAbsolute_ = on; }
    bool getSymlinkTargetAcceptExpandRelativeToAbsolute() const { return symlinkTargetAcceptExpandRelativeToAbsolute_; }
    void setSymlinkTargetAcceptExpandRelativeToAbsolute(bool on) { symlinkTargetAcceptExpandRelativeToAbsolute_ = on; }

    void addSource(const std::string& source);
    uint64_t getNumberOfSources() const { return sources_.size(); }
    void resetSourceIterator() const { sources_.reset(); }
    bool hasNextSource() const { return sources_.hasNext(); }
    // Valid until the next call; past the end LuzoIllegalStateException.
    const std::string& nextSource() const { return sources_.next(CLAZZ); }

    void setDestination(const std::string& destination) { destination_ = destination; }
    const std::string& getDestination() const { return destination_; }

protected:
    // Clears the flags and the sources; the destination stays.
    void _destruct();
    void _destructSources() { sources_.clear(); }

private:
    void _copyLink(const KivnInitiatorLinkProperties& other);

    bool force_ = false;
    bool interactive_ = false;
    bool noDereference_ = false;
    bool symbolic_ = false;
    bool logical_ = false;
    bool physical_ = false;
    KivnSingleOperationSources sources_;
    std::string destination_;
    bool symlinkTargetExpandRelativeToAbsolute_ = false;
    bool symlinkTargetAcceptExpandRelativeToAbsolute_ = false;
};

}  // namespace _kiv::node
