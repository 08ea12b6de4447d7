#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "driver/kivd_properties.h"

namespace _kiv::driver::rename {

namespace session {
class KivdRenameSessionManager;
}  // namespace session

// The settings of one rename operation as both halves read them, copied from the rename session
// manager at set-up and only read afterwards.
class KivdRenameProperties : public ::_kiv::driver::KivdProperties {
public:
    static constexpr const char* CLAZZ = "_kiv::driver::rename::KivdRenameProperties";

    KivdRenameProperties() = default;
    ~KivdRenameProperties() override;

    virtual bool isForce() const { return force_; }
    virtual bool isInteractive() const { return interactive_; }
    virtual bool isNoOverwrite() const { return noOverwrite_; }
    // Neither is ever set: no set-up step of the operation changes them.
    virtual bool isDestinationDirectory() const { return destinationDirectory_; }
    virtual bool isNoDestinationDirectory() const { return noDestinationDirectory_; }
    virtual const std::string& getDestination() const { return destination_; }
    virtual uint64_t getNumberOfSources() const { return sources_.size(); }
    virtual void resetSourceIterator() { position_ = 0; }
    virtual bool hasNextSource() const { return position_ < sources_.size(); }
    // LuzoIllegalStateException past the last source.
    virtual std::string nextSource();

protected:
    // LuzoNullPointerException without a session manager (after the base's set-up).
    void _setup(session::KivdRenameSessionManager* sessionManager, const ::_kiv::node::KivnProperties& nodeProperties,
                ::_kiv::driver::KivdStringConverter* converter);

private:
    bool force_ = false;
    bool interactive_ = false;
    bool noOverwrite_ = false;
    bool destinationDirectory_ = false;
    bool noDestinationDirectory_ = false;
    std::string destination_;
    std::vector<std::string> sources_;
    size_t position_ = 0;
};

}  // namespace _kiv::driver::rename
