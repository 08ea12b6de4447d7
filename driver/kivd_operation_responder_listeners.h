#pragma once

#include <cstdint>
#include <string>

#include "foundation/log/luzo_log.h"
#include "foundation/log/luzo_output_log.h"
#include "foundation/rt/shown_text.h"

namespace _kiv::driver {

// One entry's step as the client half of a single-operation driver reports it; `performed`
// says whether the operation was done on the entry.
class KivdOperationFileEvent {
public:
    void setValues(uint32_t sourceIndex, uint32_t sequence, const std::string& path, bool performed, uint16_t reason) {
        sourceIndex_ = sourceIndex;
        sequence_ = sequence;
        path_ = path;
        performed_ = performed;
        reason_ = reason;
    }
    uint32_t getSourceIndex() const { return sourceIndex_; }
    uint32_t getSequence() const { return sequence_; }
    const std::string& getPath() const { return path_; }
    uint16_t getReason() const { return reason_; }

protected:
    bool _isPerformed() const { return performed_; }

private:
    uint32_t sourceIndex_ = 0;
    uint32_t sequence_ = 0;
    std::string path_;
    bool performed_ = false;
    uint16_t reason_ = 0;
};

// The client half's event listener: the operation's begin/end listener (`Base`) and one call a
// step of an entry.
template <class Base, class FileEvent>
class KivdOperationResponderEventListener : public Base {
public:
    ~KivdOperationResponderEventListener() override = default;
    virtual void fileOnWaiting(FileEvent& event) = 0;
    virtual void fileOnConfirming(FileEvent& event) = 0;
    virtual void fileOnAccepted(FileEvent& event) = 0;
    virtual void fileOnNotifying(FileEvent& event) = 0;
    virtual void fileOnCompleted(FileEvent& event) = 0;
    virtual void fileOnRejected(FileEvent& event) = 0;
    virtual void fileOnError(FileEvent& event) = 0;
};

// The default event listener: DEBUG lines only. `Derived` names itself (CLAZZ) and says what a
// completed entry's performed flag is called (PERFORMED_NAME_); `isPerformed` reads the flag.
template <class Derived, class Listener, class RunEvent, class FileEvent, bool (FileEvent::*isPerformed)() const>
class KivdOperationResponderEventListenerImpl : public Listener {
public:
    void onBegin(RunEvent&) override { _LUZOLogDebug(Derived::CLAZZ, 0, __LINE__, "on_begin ..."); }
    void onCompleted(RunEvent&) override { _LUZOLogDebug(Derived::CLAZZ, 0, __LINE__, "on_completed ..."); }
    void onFailed(RunEvent& event) override {
        _LUZOLogDebug(Derived::CLAZZ, 0, __LINE__, "on_failed %04X ...", static_cast<unsigned>(event.getReason()));
    }
    void fileOnWaiting(FileEvent& e) override {
        _LUZOLogDebug(Derived::CLAZZ, 0, __LINE__, "file_on_waiting %u, %s ...", e.getSequence(), e.getPath().c_str());
    }
    void fileOnConfirming(FileEvent& e) override {
        _LUZOLogDebug(Derived::CLAZZ, 0, __LINE__, "file_on_confirming %u, %s ...", e.getSequence(),
                      e.getPath().c_str());
    }
    void fileOnAccepted(FileEvent& e) override {
        _LUZOLogDebug(Derived::CLAZZ, 0, __LINE__, "file_on_accepted %u, %s ...", e.getSequence(),
                      e.getPath().c_str());
    }
    void fileOnNotifying(FileEvent& e) override {
        _LUZOLogDebug(Derived::CLAZZ, 0, __LINE__, "file_on_notifying %u, %s ...", e.getSequence(),
                      e.getPath().c_str());
    }
    void fileOnCompleted(FileEvent& e) override {
        _LUZOLogDebug(Derived::CLAZZ, 0, __LINE__, "file_on_completed %u, %s, %s=%d ...", e.getSequence(),
                      e.getPath().c_str(), Derived::PERFORMED_NAME_, (e.*isPerformed)() ? 1 : 0);
    }
    void fileOnRejected(FileEvent& e) override {
        _LUZOLogDebug(Derived::CLAZZ, 0, __LINE__, "file_on_rejected %u, %s, reason=%04X ...", e.getSequence(),
                      e.getPath().c_str(), static_cast<unsigned>(e.getReason()));
    }
    void fileOnError(FileEvent& e) override {
        _LUZOLogDebug(Derived::CLAZZ, 0, __LINE__, "file_on_error %u, %s, reason=%04X ...", e.getSequence(),
                      e.getPath().c_str(), static_cast<unsigned>(e.getReason()));
    }
};

// The client half's output listener: the records of the sources, the destination and each
// entry's ending.
class KivdOperationResponderOutputListener {
public:
    virtual ~KivdOperationResponderOutputListener() = default;
    virtual void onSourceDetermined(uint32_t sourceIndex, const std::string& text, uint16_t reason,
                                    const std::string& path) = 0;
    virtual void onDestinationDetermined(const std::string& text, uint16_t reason, const std::string& path) = 0;
    virtual void onFileCompleted(uint32_t sourceIndex, uint32_t sequence, const char* result, uint16_t reason,
                                 const std::string& path) = 0;
    virtual void onFileRejected(uint32_t sourceIndex, uint32_t sequence, const char* result, uint16_t reason,
                                const std::string& path) = 0;
    virtual void onFileError(uint32_t sourceIndex, uint32_t sequence, const char* result, uint16_t reason,
                             const std::string& path) = 0;
    virtual void onFileWaiting(uint32_t sourceIndex, uint32_t sequence, const char* result,
                               const std::string& path) = 0;
    virtual void onFileOmitted(uint64_t count) = 0;
};

// The default output listener: the record lines of the output log (a null handler is the
// default output log). `Derived` names itself (CLAZZ) and its records' code (RECORD_CODE_).
template <class Derived, class Listener>
class KivdOperationResponderOutputListenerImpl : public Listener {
public:
    void setup(uint32_t numberOfSources, LUZOLogHandler* handler) {
        numberOfSources_ = numberOfSources;
        handler_ = handler;
    }
    void onSourceDetermined(uint32_t, const std::string&, uint16_t, const std::string&) override {}
    void onDestinationDetermined(const std::string&, uint16_t, const std::string&) override {}
    void onFileCompleted(uint32_t, uint32_t sequence, const char* result, uint16_t reason,
                         const std::string& path) override {
        _record(result, reason, sequence, path);
    }
    void onFileRejected(uint32_t, uint32_t sequence, const char* result, uint16_t reason,
                        const std::string& path) override {
        _record(result, reason, sequence, path);
    }
    void onFileError(uint32_t, uint32_t sequence, const char* result, uint16_t reason,
                     const std::string& path) override {
        _record(result, reason, sequence, path);
    }
    void onFileWaiting(uint32_t, uint32_t sequence, const char* result, const std::string& path) override {
        _recordStep(result, sequence, path);
    }
    void onFileOmitted(uint64_t count) override {
        _LUZOOLog(handler_, Derived::CLAZZ, 0, __LINE__, "SW ---- %s %llu FILES OMITTED", Derived::RECORD_CODE_,
                  static_cast<unsigned long long>(count));
    }

protected:
    // A record without a reason.
    void _recordStep(const char* result, uint32_t sequence, const std::string& path) {
        _LUZOOLog(handler_, Derived::CLAZZ, 0, __LINE__, "%s ---- %s %08X %s", result, Derived::RECORD_CODE_, sequence,
                  ::luzo::_rt::shownText(path).c_str());
    }

private:
    void _record(const char* result, uint16_t reason, uint32_t sequence, const std::string& path) {
        // The serving side's name cannot end the record's line: it is written as the terminal shows it.
        _LUZOOLog(handler_, Derived::CLAZZ, 0, __LINE__, "%s %04X %s %08X %s", result, static_cast<unsigned>(reason),
                  Derived::RECORD_CODE_, sequence, ::luzo::_rt::shownText(path).c_str());
    }

    uint32_t numberOfSources_ = 0;
    LUZOLogHandler* handler_ = nullptr;
};

}  // namespace _kiv::driver
