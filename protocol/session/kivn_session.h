#pragma once

#include <cstdint>
#include <string>

namespace _kiv::proto {
class KivpProtocolChannelsEstablishedInfo;
class KivpSessionOperationHandler;
class KivpSessionProperties;
}  // namespace _kiv::proto

namespace _kiv::node {

// The operations of a session that the end points drive when a set-up step fails, and what they
// read of it for the application statistics row. The session facade provides them; the end
// points hold a session only through this view.
class KivnSession {
public:
    KivnSession() = default;
    KivnSession(const KivnSession&) = delete;
    KivnSession& operator=(const KivnSession&) = delete;
    virtual ~KivnSession() = default;

    virtual void noFurtherOperations() = 0;
    virtual void abort(uint16_t reason) = 0;
    virtual void join() = 0;
    virtual void waitForOperationTerminated(::_kiv::proto::KivpSessionOperationHandler* handler) = 0;
    virtual void joinOperation(::_kiv::proto::KivpSessionOperationHandler* handler) = 0;

    // May be null.
    virtual ::_kiv::proto::KivpSessionProperties* getProperties() const = 0;
    // Message security in force (with a MAC when asked) and the name of that MAC.
    virtual bool isUsingSecurity(bool requireMac) const = 0;
    virtual std::string getMacAlgorithm() const = 0;
    virtual void queryProtocolVersion(uint8_t& number, uint8_t& revision) const = 0;
    virtual void queryTransportEndPointDescription(std::string& proto, std::string& local,
                                                   std::string& foreign) const = 0;
    virtual int getNumberOfChannelsEstablished() const = 0;
    // The connections of the session by transport, in this order.
    virtual void queryChannelsEstablished(::_kiv::proto::KivpProtocolChannelsEstablishedInfo& tcp,
                                          ::_kiv::proto::KivpProtocolChannelsEstablishedInfo& qwtp,
                                          ::_kiv::proto::KivpProtocolChannelsEstablishedInfo& webSocket) const = 0;
};

}  // namespace _kiv::node
