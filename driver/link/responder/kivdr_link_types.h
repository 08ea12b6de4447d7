#pragma once

#include <atomic>
#include <cstdint>
#include <string>

#include "driver/kivd_operation_responder_workers.h"
#include "driver/link/kivd_link_event.h"
#include "driver/link/kivd_link_file.h"
#include "driver/link/kivd_link_properties.h"
#include "foundation/log/luzo_output_log.h"

namespace _kiv::driver::link::responder {

// The client's entry, held by the file table and the worker answering for it.
class KivdrLinkFile : public ::_kiv::driver::link::KivdLinkFile, public ::_kiv::driver::KivdHeldEntry {
public:
    static constexpr const char* CLAZZ = "_kiv::driver::link::responder::KivdrLinkFile";

    KivdrLinkFile(uint32_t sequence, uint32_t sourceIndex, const std::string& specifier, bool linkAsDirectory,
                  bool destinationAsDirectory)
        : KivdLinkFile(sequence, sourceIndex, specifier, linkAsDirectory, destinationAsDirectory) {}
    ~KivdrLinkFile() override;

    uint8_t updateState(uint8_t state, uint8_t* previous) override;
    uint8_t updateState(uint8_t state, uint16_t reason, uint8_t* previous) override;

    void setNotPermitted(bool value) { notPermitted_ = value; }
    bool isNotPermitted() const { return notPermitted_; }

private:
    bool notPermitted_ = false;
};

class KivdrLinkFileEvent {
public:
    void setValues(uint32_t sourceIndex, uint32_t sequence, const std::string& path, bool created, uint16_t reason) {
        sourceIndex_ = sourceIndex;
        sequence_ = sequence;
        path_ = path;
        created_ = created;
        reason_ = reason;
    }
    uint32_t getSourceIndex() const { return sourceIndex_; }
    uint32_t getSequence() const { return sequence_; }
    const std::string& getPath() const { return path_; }
    bool isCreated() const { return created_; }
    uint16_t getReason() const { return reason_; }

private:
    uint32_t sourceIndex_ = 0;
    uint32_t sequence_ = 0;
    std::string path_;
    bool created_ = false;
    uint16_t reason_ = 0;
};

class KivdrLinkEvent : public ::_kiv::driver::link::KivdLinkEvent {};

class KivdrLinkEventListener : public ::_kiv::driver::link::KivdLinkEventListener {
public:
    ~KivdrLinkEventListener() override = default;
    virtual void fileOnWaiting(KivdrLinkFileEvent& event) = 0;
    virtual void fileOnConfirming(KivdrLinkFileEvent& event) = 0;
    virtual void fileOnAccepted(KivdrLinkFileEvent& event) = 0;
    virtual void fileOnNotifying(KivdrLinkFileEvent& event) = 0;
    virtual void fileOnCompleted(KivdrLinkFileEvent& event) = 0;
    virtual void fileOnRejected(KivdrLinkFileEvent& event) = 0;
    virtual void fileOnError(KivdrLinkFileEvent& event) = 0;
};

// The default: DEBUG lines only.
class KivdrLinkEventListenerImpl : public KivdrLinkEventListener {
public:
    static constexpr const char* CLAZZ = "_kiv::driver::link::responder::KivdrLinkEventListenerImpl";

    void onBegin(KivdLinkEvent& event) override;
    void onCompleted(KivdLinkEvent& event) override;
    void onFailed(KivdLinkEvent& event) override;
    void fileOnWaiting(KivdrLinkFileEvent& event) override;
    void fileOnConfirming(KivdrLinkFileEvent& event) override;
    void fileOnAccepted(KivdrLinkFileEvent& event) override;
    void fileOnNotifying(KivdrLinkFileEvent& event) override;
    void fileOnCompleted(KivdrLinkFileEvent& event) override;
    void fileOnRejected(KivdrLinkFileEvent& event) override;
    void fileOnError(KivdrLinkFileEvent& event) override;
};

class KivdrLinkOutputListener {
public:
    virtual ~KivdrLinkOutputListener() = default;
    virtual void onSourceDetermined(uint32_t index, const std::string& host, uint16_t port,
                                    const std::string& path) = 0;
    virtual void onDestinationDetermined(const std::string& host, uint16_t port, const std::string& path) = 0;
    virtual void onFileCompleted(uint32_t sourceIndex, uint32_t sequence, const char* result, uint16_t reason,
                                 const std::string& path) = 0;
    virtual void onFileRejected(uint32_t sourceIndex, uint32_t sequence, const char* result, uint16_t reason,
                                const std::string& path) = 0;
    virtual void onFileError(uint32_t sourceIndex, uint32_t sequence, const char* result, uint16_t reason,
                             const std::string& path) = 0;
    virtual void onFileWaiting(uint32_t sourceIndex, uint32_t sequence, const char* result,
                               const std::string& path) = 0;
    virtual void onFileTransfer(uint32_t sourceIndex, uint32_t sequence, const char* result,
                                const std::string& path) = 0;
    virtual void onFileOmitted(uint64_t count) = 0;
};

// The record lines of the output log (a null handler is the default output log).
class KivdrLinkOutputListenerImpl : public KivdrLinkOutputListener {
public:
    static constexpr const char* CLAZZ = "_kiv::driver::link::responder::KivdrLinkOutputListenerImpl";

    void setup(uint32_t numberOfTargets, LUZOLogHandler* handler) {
        numberOfTargets_ = numberOfTargets;
        handler_ = handler;
    }
    void onSourceDetermined(uint32_t, const std::string&, uint16_t, const std::string&) override {}
    void onDestinationDetermined(const std::string&, uint16_t, const std::string&) override {}
    void onFileCompleted(uint32_t sourceIndex, uint32_t sequence, const char* result, uint16_t reason,
                         const std::string& path) override;
    void onFileRejected(uint32_t sourceIndex, uint32_t sequence, const char* result, uint16_t reason,
                        const std::string& path) override;
    void onFileError(uint32_t sourceIndex, uint32_t sequence, const char* result, uint16_t reason,
                     const std::string& path) override;
    void onFileWaiting(uint32_t sourceIndex, uint32_t sequence, const char* result, const std::string& path) override;
    void onFileTransfer(uint32_t sourceIndex, uint32_t sequence, const char* result, const std::string& path) override;
    void onFileOmitted(uint64_t count) override;

private:
    void _record(const char* result, uint16_t reason, uint32_t sequence, const std::string& path);
    uint32_t numberOfTargets_ = 0;
    LUZOLogHandler* handler_ = nullptr;
};

class KivdrLinkProperties : public ::_kiv::driver::link::KivdLinkProperties {
public:
    static constexpr const char* CLAZZ = "_kiv::driver::link::responder::KivdrLinkProperties";

    void setup(session::KivdLinkSessionManager* sessionManager, const ::_kiv::node::KivnProperties& nodeProperties,
               ::_kiv::driver::KivdStringConverter* converter) {
        _setup(sessionManager, nodeProperties, converter);
    }
};

}  // namespace _kiv::driver::link::responder
