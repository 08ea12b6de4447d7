#pragma once

#include <cstdint>
#include <string>

#include "node/kivn_single_operation_sources.h"
#include "protocol/session/records/kivn_initiator_properties.h"

namespace _kiv::node {

// What a client needs to run one rename operation: the common client settings, the sources, the
// destination name or directory and the three rename options. The properties only store them;
// the operation handler turns them into the operation's option word.
class KivnInitiatorRenameProperties : public KivnInitiatorProperties {
public:
    static constexpr const char* CLAZZ = "_kiv::node::KivnInitiatorRenameProperties";

    KivnInitiatorRenameProperties() = default;
    // Copies keep the settings and the sources in order; their cursor is at the end.
    KivnInitiatorRenameProperties(const KivnInitiatorRenameProperties& other);
    KivnInitiatorRenameProperties& operator=(const KivnInitiatorRenameProperties& other);
    ~KivnInitiatorRenameProperties() override;

    // LuzoStdException when it cannot be allocated; the caller deletes it.
    KivnInitiatorRenameProperties* createClone() const override;

    bool isForce() const { return force_; }
    void setForce(bool on) { force_ = on; }
    bool isInteractive() const { return interactive_; }
    void setInteractive(bool on) { interactive_ = on; }
    bool isNoOverwrite() const { return noOverwrite_; }
    void setNoOverwrite(bool on) { noOverwrite_ = on; }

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
    void _copyRename(const KivnInitiatorRenameProperties& other);

    bool force_ = false;
    bool interactive_ = false;
    bool noOverwrite_ = false;
    KivnSingleOperationSources sources_;
    std::string destination_;
};

}  // namespace _kiv::node
