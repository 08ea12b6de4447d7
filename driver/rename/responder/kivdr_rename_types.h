/*
 * Defines the data and callback types that the rename client's coordinator works with. A file
 * entry carries the state of one rename under a mutex, and a file event carries a copy of its
 * details to listeners. Two separate listener interfaces receive progress: one is for events, the
 * other for output records, and each has a built-in implementation. The properties class opens the
 * shared property setup to the manager, which runs it before it configures the output listener.
 */
#pragma once

#include <cstdint>
#include <string>

#include "driver/kivd_operation_responder_workers.h"
#include "driver/rename/kivd_rename_event.h"
#include "driver/rename/kivd_rename_file.h"
#include "driver/rename/kivd_rename_properties.h"
#include "foundation/log/luzo_output_log.h"

namespace _kiv::driver::rename::responder {

// The client's entry, held by the file map and the module answering for it.
class KivdrRenameFile : public ::_kiv::driver::rename::KivdRenameFile, public ::_kiv::driver::KivdHeldEntry {
public:
    static constexpr const char* CLAZZ = "_kiv::driver::rename::responder::KivdrRenameFile";

    // LuzoStdException when it cannot be allocated.
    static KivdrRenameFile* createInstance(uint32_t sequence, const std::string& specifier, bool renameAsDirectory,
                                           bool destinationAsDirectory, uint32_t sourceIndex);
    // Takes the source index second, unlike createInstance, which takes it last.
    KivdrRenameFile(uint32_t sequence, uint32_t sourceIndex, const std::string& specifier, bool renameAsDirectory,
                    bool destinationAsDirectory)
        : KivdRenameFile(sequence, sourceIndex, specifier, renameAsDirectory, destinationAsDirectory) {}
    ~KivdrRenameFile() override;

    // Both overloads lock the entry's mutex for the whole change, so the new state and the
    // previous one reported through the pointer belong to the same step.
    uint8_t updateState(uint8_t state, uint8_t* previous) override;
    uint8_t updateState(uint8_t state, uint16_t reason, uint8_t* previous) override;

    // Starts false, so an entry counts as permitted until something marks it otherwise.
    void setNotPermitted(bool value) { notPermitted_ = value; }
    bool isNotPermitted() const { return notPermitted_; }

private:
    bool notPermitted_ = false;
};

// A snapshot of one entry for listeners. The path is copied, so the event stays valid even if the
// entry is released while a listener is still reading it.
class KivdrRenameFileEvent {
public:
    virtual ~KivdrRenameFileEvent() = default;
    // Overwrites all five fields, so an event object that is used again keeps nothing from the
    // file before.
    void setValues(uint32_t sourceIndex, uint32_t sequence, const std::string& path, bool renamed, uint16_t reason) {
        sourceIndex_ = sourceIndex;
        sequence_ = sequence;
        path_ = path;
        renamed_ = renamed;
        reason_ = reason;
    }
    uint32_t getSourceIndex() const { return sourceIndex_; }
    uint32_t getSequence() const { return sequence_; }
    const std::string& getPath() const { return path_; }
    bool isRenamed() const { return renamed_; }
    uint16_t getReason() const { return reason_; }

private:
    uint32_t sourceIndex_ = 0;
    uint32_t sequence_ = 0;
    std::string path_;
    bool renamed_ = false;
    uint16_t reason_ = 0;
};

// Adds nothing to the shared event; it gives the client side a type of its own, while listeners
// still receive it as the base KivdRenameEvent.
class KivdrRenameEvent : public ::_kiv::driver::rename::KivdRenameEvent {};

// Adds the callbacks for single files to the inherited ones for the whole operation. All seven are
// pure virtual, so a custom listener has to implement each of them, even those it ignores.
class KivdrRenameEventListener : public ::_kiv::driver::rename::KivdRenameEventListener {
public:
    ~KivdrRenameEventListener() override = default;
    virtual void fileOnWaiting(KivdrRenameFileEvent& event) = 0;
    virtual void fileOnConfirming(KivdrRenameFileEvent& event) = 0;
    virtual void fileOnAccepted(KivdrRenameFileEvent& event) = 0;
    virtual void fileOnNotifying(KivdrRenameFileEvent& event) = 0;
    virtual void fileOnCompleted(KivdrRenameFileEvent& event) = 0;
    virtual void fileOnRejected(KivdrRenameFileEvent& event) = 0;
    virtual void fileOnError(KivdrRenameFileEvent& event) = 0;
};

// The default: DEBUG lines only.
class KivdrRenameEventListenerImpl : public KivdrRenameEventListener {
public:
    static constexpr const char* CLAZZ = "_kiv::driver::rename::responder::KivdrRenameEventListenerImpl";

    void onBegin(KivdRenameEvent& event) override;
    void onCompleted(KivdRenameEvent& event) override;
    void onFailed(KivdRenameEvent& event) override;
    void fileOnWaiting(KivdrRenameFileEvent& event) override;
    void fileOnConfirming(KivdrRenameFileEvent& event) override;
    void fileOnAccepted(KivdrRenameFileEvent& event) override;
    void fileOnNotifying(KivdrRenameFileEvent& event) override;
    void fileOnCompleted(KivdrRenameFileEvent& event) override;
    void fileOnRejected(KivdrRenameFileEvent& event) override;
    void fileOnError(KivdrRenameFileEvent& event) override;
};

// Receives what is meant for the output record, apart from the event listener, so either can be
// replaced without touching the other. Results arrive as ready text in a C string, with the reason
// as a number beside it.
class KivdrRenameOutputListener {
public:
    virtual ~KivdrRenameOutputListener() = default;
    virtual void onSourceDetermined(uint32_t sourceIndex, const std::string& text, uint16_t reason,
                                    const std::string& path) = 0;
    virtual void onDestinationDetermined(const std::string& text, uint16_t reason, const std::string& path) = 0;
    virtual void onFileCompleted(uint32_t sourceIndex, uint32_t sequence, const char* result, uint16_t reason,
                                 const std::string& path) = 0;
    virtual void onFileRejected(uint32_t sourceIndex, uint32_t sequence, const char* result, uint16_t reason,
                                const std::string& path) = 0;
    virtual void onFileError(uint32_t sourceIndex, uint32_t sequence, const char* result, uint16_t reason,
                             const std::string& path) = 0;
    // The only per-file callback here without a reason, since a waiting file has no outcome yet.
    virtual void onFileWaiting(uint32_t sourceIndex, uint32_t sequence, const char* result,
                               const std::string& path) = 0;
    // Carries just a count, so a listener cannot tell from it which files were left out.
    virtual void onFileOmitted(uint64_t count) = 0;
};

// The "FM" record lines of the output record file (a null handler is the default output log).
class KivdrRenameOutputListenerImpl : public KivdrRenameOutputListener {
public:
    static constexpr const char* CLAZZ = "_kiv::driver::rename::responder::KivdrRenameOutputListenerImpl";

    // Until this runs, the source count is zero and the handler is null, which selects the default
    // output log. The handler is only borrowed: nothing in this class deletes it.
    void setup(uint32_t numberOfSources, LUZOLogHandler* handler) {
        numberOfSources_ = numberOfSources;
        handler_ = handler;
    }
    // Determined sources and destinations are deliberately ignored, so they leave no line in the
    // record.
    void onSourceDetermined(uint32_t, const std::string&, uint16_t, const std::string&) override {}
    void onDestinationDetermined(const std::string&, uint16_t, const std::string&) override {}
    void onFileCompleted(uint32_t sourceIndex, uint32_t sequence, const char* result, uint16_t reason,
                         const std::string& path) override;
    void onFileRejected(uint32_t sourceIndex, uint32_t sequence, const char* result, uint16_t reason,
                        const std::string& path) override;
    void onFileError(uint32_t sourceIndex, uint32_t sequence, const char* result, uint16_t reason,
                     const std::string& path) override;
    void onFileWaiting(uint32_t sourceIndex, uint32_t sequence, const char* result, const std::string& path) override;
    void onFileOmitted(uint64_t count) override;

private:
    // Shared writer for a record line. It is not passed the source index, so anything that depends
    // on the source has to be settled by the calling callback.
    void _record(const char* result, uint16_t reason, uint32_t sequence, const std::string& path);
    uint32_t numberOfSources_ = 0;
    LUZOLogHandler* handler_ = nullptr;
};

class KivdrRenameProperties : public ::_kiv::driver::rename::KivdRenameProperties {
public:
    static constexpr const char* CLAZZ = "_kiv::driver::rename::responder::KivdrRenameProperties";

    // Makes the inherited _setup reachable from the manager, which holds this object as a member
    // and does not derive from it.
    void setup(session::KivdRenameSessionManager* sessionManager, const ::_kiv::node::KivnProperties& nodeProperties,
               ::_kiv::driver::KivdStringConverter* converter);
};

}  // namespace _kiv::driver::rename::responder
