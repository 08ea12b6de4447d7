#pragma once

#include <cstdint>
#include <string>

#include "driver/kivd_initiator_statistics.h"

namespace _kiv::proto {
class KivpString;
}  // namespace _kiv::proto

namespace _kiv::driver {

class KivdStringConverter;

// The initiator half of an operation's driver as the node end points hold and drive it: start,
// abort, unload, poll and read the error code, which each driver provides, and timed conversion
// of names between host text and the protocol's byte strings.
class KivdInitiator {
public:
    static constexpr const char* CLAZZ = "_kiv::driver::KivdInitiator";

    KivdInitiator() = default;
    KivdInitiator(const KivdInitiator&) = delete;
    KivdInitiator& operator=(const KivdInitiator&) = delete;
    virtual ~KivdInitiator();

    virtual void start() = 0;
    virtual bool abort(unsigned short reason, bool immediately) = 0;
    virtual void unload() = 0;
    virtual bool isPerforming() const = 0;
    virtual unsigned short getErrorCode() const = 0;
    // The caller owns the result. LuzoIllegalStateException before a converter is loaded.
    virtual ::_kiv::proto::KivpString* convert(const std::string& text);
    virtual std::string invert(const ::_kiv::proto::KivpString& bytes);

    void _queryStatistics(KivdInitiatorStatistics& out) const { statistics_.query(out); }

protected:
    // Borrowed; set by the driver's load.
    void _setStringConverter(KivdStringConverter* converter) { converter_ = converter; }
    KivdStringConverter* _getStringConverter() const { return converter_; }
    KivdInitiatorStatistics& _statistics() { return statistics_; }

private:
    KivdStringConverter* converter_ = nullptr;
    KivdInitiatorStatistics statistics_;
};

namespace ctrl {

// The initiator half under the control end point's name.
class KivdcInitiator : public ::_kiv::driver::KivdInitiator {
public:
    static constexpr const char* CLAZZ = "_kiv::driver::ctrl::KivdcInitiator";
    ~KivdcInitiator() override;
};

}  // namespace ctrl

}  // namespace _kiv::driver
