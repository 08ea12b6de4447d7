#pragma once

#include <cstdint>
#include <string>

#include "node/kivn_single_operation_sources.h"
#include "protocol/session/records/kivn_initiator_properties.h"

namespace _kiv::node {

// What a client needs to run one raw listing: the common client settings, the remote paths, the
// query switch and the listing options. The operation handler turns the switch into an option
// bit and sends the options and the paths.
class KivnInitiatorListRawProperties : public KivnInitiatorProperties {
public:
    static constexpr const char* CLAZZ = "_kiv::node::KivnInitiatorListRawProperties";

    KivnInitiatorListRawProperties() = default;
    // Copies keep the settings and the paths in order; their cursor is at the end.
    KivnInitiatorListRawProperties(const KivnInitiatorListRawProperties& other);
    // The target's paths are replaced by the source's.
    KivnInitiatorListRawProperties& operator=(const KivnInitiatorListRawProperties& other);
    ~KivnInitiatorListRawProperties() override = default;

    // LuzoStdException when it cannot be allocated; the caller deletes it.
    KivnInitiatorListRawProperties* createClone() const override;

    bool isQueryType() const { return queryType_; }
    void setQueryType(bool on) { queryType_ = on; }
    const std::string& getOptions() const { return options_; }
    void setOptions(const std::string& options) { options_ = options; }

    void addPath(const std::string& path);
    uint64_t getNumberOfPaths() const { return paths_.size(); }
    void resetPathIterator() const { paths_.reset(); }
    bool hasNextPath() const { return paths_.hasNext(); }
    // Valid until the next call; past the end LuzoIllegalStateException.
    const std::string& nextPath() const { return paths_.next(CLAZZ); }

protected:
    // Clears the query switch and the paths.
    void _destruct() {
        queryType_ = false;
        _destructPaths();
    }
    void _destructPaths() { paths_.clear(); }

private:
    void _copy(const KivnInitiatorListRawProperties& other);

    KivnSingleOperationSources paths_;
    bool queryType_ = false;
    std::string options_;
};

}  // namespace _kiv::node
