#include "node/kivn_initiator_transfer_properties.h"

#include <new>
#include <utility>

#include "foundation/log/luzo_log.h"
#include "foundation/rt/exceptions.h"

namespace _kiv::node {

using ::luzo::_rt::LuzoIllegalStateException;
using ::luzo::_rt::LuzoStdException;

// Transfer properties report their failures under the common node properties' name, as the
// readers of those failures expect.
static constexpr const char* REPORTED_AS = KivnProperties::CLAZZ;

KivnInitiatorTransferProperties::KivnInitiatorTransferProperties() = default;

KivnInitiatorTransferProperties::KivnInitiatorTransferProperties(const KivnInitiatorTransferProperties& other)
    : KivnInitiatorProperties(other) {
    _copy(other, false);
}

KivnInitiatorTransferProperties& KivnInitiatorTransferProperties::operator=(
    const KivnInitiatorTransferProperties& other) {
    if (this != &other) {
        _copy(other, true);
    }
    return *this;
}

KivnInitiatorTransferProperties::~KivnInitiatorTransferProperties() = default;

void KivnInitiatorTransferProperties::_copy(const KivnInitiatorTransferProperties& other, bool withClientPart) {
    try {
        Values values(other.v_);
        std::vector<std::string> sources(other.sources_);
        std::vector<std::string> filters(other.syncExFilters_);
        if (withClientPart) {
            KivnInitiatorProperties::operator=(other);
        }
        v_ = std::move(values);
        sources_.swap(sources);
        syncExFilters_.swap(filters);
        sourceCursor_ = 0;
        currentSource_.clear();
        syncExFilterCursor_ = 0;
    } catch (const std::bad_alloc& e) {
        throw LuzoStdException(REPORTED_AS, __LINE__, e);
    }
}

void KivnInitiatorTransferProperties::exportViaIPCIOFilter(::_kiv::ipc::KivInterProcessIOFilter*) {
    _LUZOLogUnexpected(REPORTED_AS, 0, __LINE__, "Internal error.");
    throw ::_kiv::ipc::KivInterProcessException(REPORTED_AS, __LINE__);
}

void KivnInitiatorTransferProperties::importViaIPCIOFilter(::_kiv::ipc::KivInterProcessIOFilter*) {
    _LUZOLogUnexpected(REPORTED_AS, 0, __LINE__, "Internal error.");
    throw ::_kiv::ipc::KivInterProcessException(REPORTED_AS, __LINE__);
}

KivnInitiatorTransferProperties* KivnInitiatorTransferProperties::createClone() const {
    try {
        return new KivnInitiatorTransferProperties(*this);
    } catch (const std::bad_alloc& e) {
        throw LuzoStdException(REPORTED_AS, __LINE__, e);
    }
}

void KivnInitiatorTransferProperties::addSource(const std::string& source) { sources_.push_back(source); }

size_t KivnInitiatorTransferProperties::getNumberOfSources() const { return sources_.size(); }

void KivnInitiatorTransferProperties::resetSourceIterator() const { sourceCursor_ = 0; }

bool KivnInitiatorTransferProperties::hasNextSource() const { return sourceCursor_ < sources_.size(); }

std::string KivnInitiatorTransferProperties::nextSource() const {
    if (!hasNextSource()) {
        return std::string();
    }
    currentSource_ = sources_[sourceCursor_];
    ++sourceCursor_;
    return currentSource_;
}

void KivnInitiatorTransferProperties::setResuming(bool resuming, const std::string& resumingInfoPath,
                                                  bool integrityCheckOnResume) {
    v_.resumingInfoPath = resumingInfoPath;
    v_.resuming = resuming;
    v_.integrityCheckOnResume = integrityCheckOnResume;
}

void KivnInitiatorTransferProperties::addSyncExFilter(const std::string& rule) { syncExFilters_.push_back(rule); }

size_t KivnInitiatorTransferProperties::getNumberOfSyncExFilters() const { return syncExFilters_.size(); }

void KivnInitiatorTransferProperties::resetSyncExFiltersIterator() const { syncExFilterCursor_ = 0; }

bool KivnInitiatorTransferProperties::hasNextSyncExFilter() const {
    return syncExFilterCursor_ < syncExFilters_.size();
}

std::string KivnInitiatorTransferProperties::getNextSyncExFilter() const {
    if (!hasNextSyncExFilter()) {
        throw LuzoIllegalStateException(REPORTED_AS, __LINE__);
    }
    return syncExFilters_[syncExFilterCursor_++];
}

void KivnInitiatorTransferProperties::setAheadListingExtension(AHEAD_LIST_EXT_TYPE type, uint64_t size) {
    v_.aheadListingExtensionType = type;
    v_.aheadListingExtensionSize = size;
}

bool KivnInitiatorTransferProperties::isLoopback() const { return v_.dstHost.empty() && v_.srcHost.empty(); }

bool KivnInitiatorTransferProperties::isTransfer() const { return v_.dstHost.empty() != v_.srcHost.empty(); }

bool KivnInitiatorTransferProperties::isRemoter() const { return !v_.dstHost.empty() && !v_.srcHost.empty(); }

bool KivnInitiatorTransferProperties::isInitiator() const { return !v_.dstHost.empty() || isLoopback(); }

bool KivnInitiatorTransferProperties::isResponder() const { return v_.dstHost.empty(); }

}  // namespace _kiv::node
