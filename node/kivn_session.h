#pragma once

#include <cstdint>

namespace _kiv::proto {
class KivpSessionOperationHandler;
}  // namespace _kiv::proto

namespace _kiv::node {

// The operations of a client session that the end points drive when a set-up step fails. The
// session facade provides them; the end points hold a session only through this view.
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
};

}  // namespace _kiv::node
