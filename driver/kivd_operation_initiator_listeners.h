#pragma once

#include "driver/kivd_utility.h"
#include "foundation/log/luzo_log.h"

namespace _kiv::driver {

// The serving half's event listener of a single-operation driver: the operation's begin/end
// listener (`Base`) and one call a step of an entry; the operation adds the calls of its
// performing step.
template <class Base, class FileEvent>
class KivdOperationInitiatorEventListener : public Base {
public:
    ~KivdOperationInitiatorEventListener() override = default;
    virtual void fileOnWaiting(FileEvent& event) = 0;
    virtual void fileOnConfirming(FileEvent& event) = 0;
    virtual void fileOnAccepted(FileEvent& event) = 0;
    virtual void fileOnNotifying(FileEvent& event) = 0;
    virtual void fileOnCompleted(FileEvent& event) = 0;
    virtual void fileOnRejected(FileEvent& event) = 0;
    virtual void fileOnError(FileEvent& event) = 0;
};

// The default event listener: DEBUG lines only, control characters of paths as "?". `Derived`
// names itself (CLAZZ) and gives the notifying step's line (NOTIFYING_LINE_).
template <class Derived, class Listener, class RunEvent, class FileEvent>
class KivdOperationInitiatorEventListenerImpl : public Listener {
public:
    void onBegin(RunEvent&) override { _LUZOLogDebug(Derived::CLAZZ, 0, __LINE__, "on_begin ..."); }
    void onCompleted(RunEvent&) override { _LUZOLogDebug(Derived::CLAZZ, 0, __LINE__, "on_completed ..."); }
    void onFailed(RunEvent& e) override {
        _LUZOLogDebug(Derived::CLAZZ, 0, __LINE__, "on_failed %04X ...", static_cast<unsigned>(e.getReason()));
    }
    void fileOnWaiting(FileEvent& e) override { _line("file_on_waiting %u, %s ...", e); }
    void fileOnConfirming(FileEvent& e) override { _line("file_on_confirming %u, %s ...", e); }
    void fileOnAccepted(FileEvent& e) override { _line("file_on_accepted %u, %s ...", e); }
    void fileOnNotifying(FileEvent& e) override { _line(Derived::NOTIFYING_LINE_, e); }
    void fileOnCompleted(FileEvent& e) override { _line("file_on_completed %u, %s ...", e); }
    void fileOnRejected(FileEvent& e) override {
        _LUZOLogDebug(Derived::CLAZZ, 0, __LINE__, "file_on_rejected %u, %s, reason=%04X ...", e.getSequence(),
                      KivdUtility::printable(e.getPath()).c_str(), static_cast<unsigned>(e.getReason()));
    }
    void fileOnError(FileEvent& e) override {
        _LUZOLogDebug(Derived::CLAZZ, 0, __LINE__, "file_on_error %u, %s, reason=%04X ...", e.getSequence(),
                      KivdUtility::printable(e.getPath()).c_str(), static_cast<unsigned>(e.getReason()));
    }

protected:
    // The line of a step: its format takes the sequence and the path.
    void _line(const char* format, FileEvent& e) {
        _LUZOLogDebug(Derived::CLAZZ, 0, __LINE__, format, e.getSequence(), KivdUtility::printable(e.getPath()).c_str());
    }
};

}  // namespace _kiv::driver
