#pragma once

#include <cstdint>
#include <string>

#include "foundation/log/luzo_output_log.h"
#include "operations/chattr/kivd_chattr_common.h"
#include "protocol/session/records/kivd_file.h"

namespace _kiv::driver::chattr::initiator {

// One target path of the request, resolved: its index among the request's paths and the path
// as the client sent it.
class KivdiChangeAttributeTarget : public ::_kiv::driver::KivdInputFile {
public:
    static constexpr const char* CLAZZ = "_kiv::driver::chattr::initiator::KivdiChangeAttributeTarget";

    KivdiChangeAttributeTarget(const std::string& path, uint32_t index, const std::string& specifier)
        : KivdInputFile(path), index_(index), specifier_(specifier) {}
    ~KivdiChangeAttributeTarget() override;

    // LuzoStdException when it cannot be allocated.
    static KivdiChangeAttributeTarget* createInstance(const std::string& path, uint32_t index,
                                                      const std::string& specifier);
    virtual uint32_t getIndex() const { return index_; }
    virtual const std::string& getSpecifier() const { return specifier_; }

private:
    const uint32_t index_;
    const std::string specifier_;
};

// One file handled by the serving side: a copy of the path of its target or directory entry,
// and the client's form of it.
class KivdiChangeAttributeFile : public ::_kiv::driver::chattr::KivdChangeAttributeFile {
public:
    static constexpr const char* CLAZZ = "_kiv::driver::chattr::initiator::KivdiChangeAttributeFile";

    using KivdChangeAttributeFile::KivdChangeAttributeFile;
    ~KivdiChangeAttributeFile() override;

    // Copies the engine file; LuzoStdException when it cannot be allocated.
    static KivdiChangeAttributeFile* createInstance(::_kiv::_rt::KivFile* file, uint32_t sequence,
                                                    const std::string& specifier, uint32_t sourceIndex);

    // A reason the finder gave the file before anything looked at it: the modifier then reports
    // it and leaves the file alone. 0 for a file to change.
    uint16_t getRefusal() const { return refusal_; }
    void setRefusal(uint16_t reason) { refusal_ = reason; }

private:
    uint16_t refusal_ = 0;
};

class KivdiChangeAttributeEvent : public ::_kiv::driver::chattr::KivdChangeAttributeEvent {};

class KivdiChangeAttributeFileEvent {
public:
    virtual ~KivdiChangeAttributeFileEvent() = default;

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

class KivdiChangeAttributeEventListener : public ::_kiv::driver::chattr::KivdChangeAttributeEventListener {
public:
    ~KivdiChangeAttributeEventListener() override = default;
    virtual void fileOnWaiting(KivdiChangeAttributeFileEvent& event) = 0;
    virtual void fileOnAccepted(KivdiChangeAttributeFileEvent& event) = 0;
    virtual void fileOnModifying(KivdiChangeAttributeFileEvent& event) = 0;
    virtual void fileOnModified(KivdiChangeAttributeFileEvent& event) = 0;
    virtual void fileOnNotifying(KivdiChangeAttributeFileEvent& event) = 0;
    virtual void fileOnCompleted(KivdiChangeAttributeFileEvent& event) = 0;
    virtual void fileOnRejected(KivdiChangeAttributeFileEvent& event) = 0;
    virtual void fileOnError(KivdiChangeAttributeFileEvent& event) = 0;
};

// One DEBUG line per event.
class KivdiChangeAttributeEventListenerImpl : public KivdiChangeAttributeEventListener {
public:
    static constexpr const char* CLAZZ = "_kiv::driver::chattr::initiator::KivdiChangeAttributeEventListenerImpl";

    void onBegin(KivdChangeAttributeEvent& event) override;
    void onCompleted(KivdChangeAttributeEvent& event) override;
    void onFailed(KivdChangeAttributeEvent& event) override;
    void fileOnWaiting(KivdiChangeAttributeFileEvent& event) override;
    void fileOnAccepted(KivdiChangeAttributeFileEvent& event) override;
    void fileOnModifying(KivdiChangeAttributeFileEvent& event) override;
    void fileOnModified(KivdiChangeAttributeFileEvent& event) override;
    void fileOnNotifying(KivdiChangeAttributeFileEvent& event) override;
    void fileOnCompleted(KivdiChangeAttributeFileEvent& event) override;
    void fileOnRejected(KivdiChangeAttributeFileEvent& event) override;
    void fileOnError(KivdiChangeAttributeFileEvent& event) override;
};

class KivdiChangeAttributeProperties;

class KivdiChangeAttributeOutputListener {
public:
    virtual ~KivdiChangeAttributeOutputListener() = default;
    virtual void onFileDetermined(uint32_t sourceIndex, const std::string& status, uint16_t reason,
                                  const std::string& path) = 0;
    virtual void onParametersDetermined(KivdiChangeAttributeProperties& properties) = 0;
    virtual void onFileCreated(uint32_t sourceIndex, uint32_t sequence, const std::string& path,
                               bool serverOutput) = 0;
    virtual void onFileCompleted(uint32_t sourceIndex, uint32_t sequence, const std::string& status, uint16_t reason,
                                 const std::string& path, bool serverOutput) = 0;
    virtual void onFileRejected(uint32_t sourceIndex, uint32_t sequence, const std::string& status, uint16_t reason,
                                const std::string& path) = 0;
    virtual void onFileError(uint32_t sourceIndex, uint32_t sequence, const std::string& status, uint16_t reason,
                             const std::string& path) = 0;
    virtual void onFileWaiting(uint32_t sourceIndex, uint32_t sequence, const std::string& status,
                               const std::string& path) = 0;
    virtual void onFileOmitted(uint64_t count) = 0;
};

// The serving side's record lines: parameters and targets in the callback-script parameter
// log, results in the callback-script output log and the output log, or the dated lines of the
// process's file-operation log in place of the output log's result of a changed file. Control
// characters of a path are written as "?".
class KivdiChangeAttributeOutputListenerImpl : public KivdiChangeAttributeOutputListener {
public:
    static constexpr const char* CLAZZ = "_kiv::driver::chattr::initiator::KivdiChangeAttributeOutputListenerImpl";

    // LuzoIllegalArgumentException for an output log while the process has a file-operation log.
    void setup(uint32_t numberOfPaths, LUZOLogHandler* outputLog, LUZOLogHandler* callbackScriptParameterLog,
               LUZOLogHandler* callbackScriptOutputLog, const std::string& peerEndPoint,
               const std::string& loginUsername);
    void onFileDetermined(uint32_t sourceIndex, const std::string& status, uint16_t reason,
                          const std::string& path) override;
    void onParametersDetermined(KivdiChangeAttributeProperties& properties) override;
    void onFileCreated(uint32_t sourceIndex, uint32_t sequence, const std::string& path, bool serverOutput) override;
    void onFileCompleted(uint32_t sourceIndex, uint32_t sequence, const std::string& status, uint16_t reason,
                         const std::string& path, bool serverOutput) override;
    void onFileRejected(uint32_t sourceIndex, uint32_t sequence, const std::string& status, uint16_t reason,
                        const std::string& path) override;
    void onFileError(uint32_t sourceIndex, uint32_t sequence, const std::string& status, uint16_t reason,
                     const std::string& path) override;
    void onFileWaiting(uint32_t sourceIndex, uint32_t sequence, const std::string& status,
                       const std::string& path) override;
    void onFileOmitted(uint64_t count) override;
    // For tests: the log a serving process would have.
    void _setFileOperationLogHandler(LUZOLogHandler* handler) { fileOperationLog_ = handler; }

private:
    uint32_t numberOfPaths_ = 0;
    LUZOLogHandler* outputLog_ = nullptr;
    LUZOLogHandler* parameterLog_ = nullptr;
    LUZOLogHandler* callbackOutputLog_ = nullptr;
    LUZOLogHandler* fileOperationLog_ = nullptr;
    std::string peer_;
    std::string user_;
};

class KivdiChangeAttributeProperties : public ::_kiv::driver::chattr::KivdChangeAttributeProperties {
public:
    static constexpr const char* CLAZZ = "_kiv::driver::chattr::initiator::KivdiChangeAttributeProperties";

    ~KivdiChangeAttributeProperties() override;
    void setup(session::KivdChangeAttributeSessionManager* sessionManager,
               const ::_kiv::node::KivnProperties& nodeProperties, ::_kiv::driver::KivdStringConverter* converter);
    bool isPathSupplyFinished() const { return pathSupplyFinished_; }

private:
    bool pathSupplyFinished_ = true;
};

}  // namespace _kiv::driver::chattr::initiator
