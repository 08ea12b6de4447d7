#pragma once

#include <cstdint>
#include <string>

#include "foundation/log/luzo_output_log.h"
#include "operations/chattr/kivd_chattr_common.h"

namespace _kiv::driver::chattr::responder {

// The client's file; made for the first notification of a sequence.
class KivdrChangeAttributeFile : public ::_kiv::driver::chattr::KivdChangeAttributeFile {
public:
    static constexpr const char* CLAZZ = "_kiv::driver::chattr::responder::KivdrChangeAttributeFile";

    using KivdChangeAttributeFile::KivdChangeAttributeFile;
    ~KivdrChangeAttributeFile() override;

    // LuzoStdException when it cannot be allocated.
    static KivdrChangeAttributeFile* createInstance(uint32_t sequence, const std::string& path, uint32_t sourceIndex);
};

class KivdrChangeAttributeEvent : public ::_kiv::driver::chattr::KivdChangeAttributeEvent {};

class KivdrChangeAttributeFileEvent {
public:
    virtual ~KivdrChangeAttributeFileEvent() = default;

    void setValues(uint32_t sourceIndex, uint32_t sequence, const std::string& path, bool modified, uint16_t reason) {
        sourceIndex_ = sourceIndex;
        sequence_ = sequence;
        path_ = path;
        modified_ = modified;
        reason_ = reason;
    }
    uint32_t getSourceIndex() const { return sourceIndex_; }
    uint32_t getSequence() const { return sequence_; }
    const std::string& getPath() const { return path_; }
    bool isModified() const { return modified_; }
    uint16_t getReason() const { return reason_; }

private:
    uint32_t sourceIndex_ = 0;
    uint32_t sequence_ = 0;
    std::string path_;
    bool modified_ = false;
    uint16_t reason_ = 0;
};

// The client raises neither onBegin nor fileOnWaiting; they stay for the listeners of the
// layers above.
class KivdrChangeAttributeEventListener : public ::_kiv::driver::chattr::KivdChangeAttributeEventListener {
public:
    ~KivdrChangeAttributeEventListener() override = default;
    virtual void fileOnWaiting(KivdrChangeAttributeFileEvent& event) = 0;
    virtual void fileOnAccepted(KivdrChangeAttributeFileEvent& event) = 0;
    virtual void fileOnNotifying(KivdrChangeAttributeFileEvent& event) = 0;
    virtual void fileOnCompleted(KivdrChangeAttributeFileEvent& event) = 0;
    virtual void fileOnRejected(KivdrChangeAttributeFileEvent& event) = 0;
    virtual void fileOnError(KivdrChangeAttributeFileEvent& event) = 0;
};

// One DEBUG line per event.
class KivdrChangeAttributeEventListenerImpl : public KivdrChangeAttributeEventListener {
public:
    static constexpr const char* CLAZZ = "_kiv::driver::chattr::responder::KivdrChangeAttributeEventListenerImpl";

    void onBegin(KivdChangeAttributeEvent& event) override;
    void onCompleted(KivdChangeAttributeEvent& event) override;
    void onFailed(KivdChangeAttributeEvent& event) override;
    void fileOnWaiting(KivdrChangeAttributeFileEvent& event) override;
    void fileOnAccepted(KivdrChangeAttributeFileEvent& event) override;
    void fileOnNotifying(KivdrChangeAttributeFileEvent& event) override;
    void fileOnCompleted(KivdrChangeAttributeFileEvent& event) override;
    void fileOnRejected(KivdrChangeAttributeFileEvent& event) override;
    void fileOnError(KivdrChangeAttributeFileEvent& event) override;
};

class KivdrChangeAttributeOutputListener {
public:
    virtual ~KivdrChangeAttributeOutputListener() = default;
    virtual void onFileDetermined(uint32_t index, const std::string& host, uint16_t port, const std::string& path) = 0;
    virtual void onFileCompleted(uint32_t sourceIndex, uint32_t sequence, const std::string& status, uint16_t reason,
                                 const std::string& path) = 0;
    virtual void onFileRejected(uint32_t sourceIndex, uint32_t sequence, const std::string& status, uint16_t reason,
                                const std::string& path) = 0;
    virtual void onFileError(uint32_t sourceIndex, uint32_t sequence, const std::string& status, uint16_t reason,
                             const std::string& path) = 0;
};

// The "CA" record lines; without a handler they go to the process's default output record.
class KivdrChangeAttributeOutputListenerImpl : public KivdrChangeAttributeOutputListener {
public:
    static constexpr const char* CLAZZ = "_kiv::driver::chattr::responder::KivdrChangeAttributeOutputListenerImpl";

    void setup(LUZOLogHandler* handler) { handler_ = handler; }
    void onFileDetermined(uint32_t, const std::string&, uint16_t, const std::string&) override {}
    void onFileCompleted(uint32_t sourceIndex, uint32_t sequence, const std::string& status, uint16_t reason,
                         const std::string& path) override;
    void onFileRejected(uint32_t sourceIndex, uint32_t sequence, const std::string& status, uint16_t reason,
                        const std::string& path) override;
    void onFileError(uint32_t sourceIndex, uint32_t sequence, const std::string& status, uint16_t reason,
                     const std::string& path) override;

private:
    LUZOLogHandler* handler_ = nullptr;
};

class KivdrChangeAttributeProperties : public ::_kiv::driver::chattr::KivdChangeAttributeProperties {
public:
    static constexpr const char* CLAZZ = "_kiv::driver::chattr::responder::KivdrChangeAttributeProperties";

    ~KivdrChangeAttributeProperties() override;
    void setup(session::KivdChangeAttributeSessionManager* sessionManager,
               const ::_kiv::node::KivnProperties& nodeProperties, ::_kiv::driver::KivdStringConverter* converter) {
        _setup(sessionManager, nodeProperties, converter);
    }
};

}  // namespace _kiv::driver::chattr::responder
