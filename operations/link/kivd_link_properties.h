#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "driver/kivd_properties.h"

namespace _kiv::driver::link {

namespace session {
class KivdLinkSessionManager;
}  // namespace session

// The settings of one link operation as both halves read them, copied from the link session
// manager at set-up and only read afterwards (the target iterator is the finder's alone).
class KivdLinkProperties : public ::_kiv::driver::KivdProperties {
public:
    static constexpr const char* CLAZZ = "_kiv::driver::link::KivdLinkProperties";

    KivdLinkProperties() = default;
    ~KivdLinkProperties() override;

    virtual bool isForce() const { return force_; }
    virtual bool isInteractive() const { return interactive_; }
    virtual bool isNoDereference() const { return noDereference_; }
    virtual bool isSymbolic() const { return symbolic_; }
    virtual bool isLogical() const { return logical_; }
    virtual bool isPhysical() const { return physical_; }
    // Neither is ever set: no set-up step of the operation changes them.
    virtual bool isDestinationDirectory() const { return destinationDirectory_; }
    virtual bool isNoDestinationDirectory() const { return noDestinationDirectory_; }
    virtual bool getSymlinkTargetExpandRelativeToAbsolute() const { return expandRelativeToAbsolute_; }
    virtual const std::string& getDestination() const { return destination_; }
    virtual size_t getNumberOfSources() const { return sources_.size(); }
    virtual void resetSourceIterator() { position_ = 0; }
    virtual bool hasNextSource() const { return position_ < sources_.size(); }
    // LuzoIllegalStateException past the last target.
    virtual const std::string& nextSource();

protected:
    // LuzoNullPointerException without a session manager.
    void _setup(session::KivdLinkSessionManager* sessionManager, const ::_kiv::node::KivnProperties& nodeProperties,
                ::_kiv::driver::KivdStringConverter* converter);

private:
    bool force_ = false;
    bool interactive_ = false;
    bool noDereference_ = false;
    bool symbolic_ = false;
    bool logical_ = false;
    bool physical_ = false;
    bool destinationDirectory_ = false;
    bool noDestinationDirectory_ = false;
    std::string destination_;
    std::vector<std::string> sources_;
    size_t position_ = 0;
    bool expandRelativeToAbsolute_ = false;
};

}  // namespace _kiv::driver::link
