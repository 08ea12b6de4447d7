#pragma once

#include <cstdint>
#include <string>

#include "driver/kivd_responder_statistics.h"

namespace _kiv::proto {
class KivpString;
}  // namespace _kiv::proto

namespace _kiv::driver {

class KivdStringConverter;

// The responder half of an operation's driver as the node end points hold and drive it: start,
// abort, unload, poll and read the error code, which each driver provides, and timed conversion
// of names between host text and the protocol's byte strings.
class KivdResponder {
public:
    static constexpr const char* CLAZZ = "_kiv::driver::KivdResponder";

    KivdResponder() = default;
    KivdResponder(const KivdResponder&) = delete;
    KivdResponder& operator=(const KivdResponder&) = delete;
    virtual ~KivdResponder();

    virtual void start() = 0;
    virtual bool abort(unsigned short reason, bool immediately) = 0;
    virtual void unload() = 0;
    virtual bool isPerforming() const = 0;
    virtual unsigned short getErrorCode() const = 0;
    // The caller owns the result. LuzoIllegalStateException before a converter is loaded.
    virtual ::_kiv::proto::KivpString* convert(const std::string& text);
    virtual std::string invert(const ::_kiv::proto::KivpString& bytes);
    // The same for the peer's bytes where they lie, timed and counted as one inversion: no byte
    // string is made of them first.
    virtual std::string invert(uint16_t length, const uint8_t* bytes);

    void _queryStatistics(KivdResponderStatistics& out) const { statistics_.query(out); }
    // The converter convert uses, borrowed; null before the driver's load.
    const KivdStringConverter* getStringConverter() const { return converter_; }

protected:
    // Borrowed; set by the driver's load.
    void _setStringConverter(KivdStringConverter* converter) { converter_ = converter; }
    KivdStringConverter* _getStringConverter() const { return converter_; }
    KivdResponderStatistics& _statistics() { return statistics_; }

private:
    KivdStringConverter* converter_ = nullptr;
    KivdResponderStatistics statistics_;
};

namespace ctrl {

// The responder half under the control end point's name.
class KivdcResponder : public ::_kiv::driver::KivdResponder {
public:
    static constexpr const char* CLAZZ = "_kiv::driver::ctrl::KivdcResponder";
    ~KivdcResponder() override;
};

}  // namespace ctrl

}  // namespace _kiv::driver
