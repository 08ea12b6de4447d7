#pragma once

#include <cstdint>
#include <string>

#include "driver/kivd_operation_initiator_listeners.h"
#include "foundation/log/luzo_output_log.h"
#include "operations/rename/initiator/kivdi_rename_events.h"
#include "operations/rename/kivd_rename_file.h"
#include "operations/rename/kivd_rename_properties.h"
#include "protocol/session/records/kivd_file.h"

namespace _kiv::driver::rename::initiator {

// One source as the client gave it, made absolute.
class KivdiRenameSource : public ::_kiv::driver::KivdInputFile {
public:
    static constexpr const char* CLAZZ = "_kiv::driver::rename::initiator::KivdiRenameSource";

    KivdiRenameSource(const std::string& path, uint32_t index, const std::string& specifier)
        : KivdInputFile(path), index_(index), specifier_(specifier) {}
    ~KivdiRenameSource() override;

    virtual uint32_t getIndex() const { return index_; }
    virtual const std::string& getSpecifier() const { return specifier_; }

private:
    uint32_t index_;
    std::string specifier_;
};

// The resolved destination name or directory.
class KivdiRenameDestination : public ::_kiv::driver::KivdInputFile {
public:
    static constexpr const char* CLAZZ = "_kiv::driver::rename::initiator::KivdiRenameDestination";

    explicit KivdiRenameDestination(const std::string& path) : KivdInputFile(path) {}
    ~KivdiRenameDestination() override;
};

// The record of one file to be renamed; it keeps its own copy of the file's path.
class KivdiRenameFile : public ::_kiv::driver::rename::KivdRenameFile {
public:
    static constexpr const char* CLAZZ = "_kiv::driver::rename::initiator::KivdiRenameFile";

    KivdiRenameFile(::_kiv::_rt::KivFile* file, uint32_t sequence, const std::string& specifier,
                    bool renameAsDirectory, bool destinationAsDirectory, bool requireInteractivePermission,
                    bool renameToExists, bool renameToExistsAsDirectory, uint16_t abortReason, uint32_t sourceIndex)
        : KivdRenameFile(file, sequence, sourceIndex, specifier, renameAsDirectory, destinationAsDirectory,
                         requireInteractivePermission, renameToExists),
          renameToExistsAsDirectory_(renameToExistsAsDirectory),
          abortReason_(abortReason) {}
    ~KivdiRenameFile() override;

    uint8_t updateState(uint8_t state, uint8_t* previous) override;
    uint8_t updateState(uint8_t state, uint16_t reason, uint8_t* previous) override;

    bool renameToExistsAsDirectory() const { return renameToExistsAsDirectory_; }
    uint16_t getAbortReason() const { return abortReason_; }
    using KivdRenameFile::setRenamed;
    void setRenamed(bool renamed, const std::string& fromPath, const std::string& toPath) {
        KivdRenameFile::setRenamed(renamed);
        fromPath_ = fromPath;
        toPath_ = toPath;
    }
    const std::string& getFromPath() const { return fromPath_; }
    const std::string& getToPath() const { return toPath_; }

private:
    bool renameToExistsAsDirectory_;
    uint16_t abortReason_;
    std::string fromPath_;
    std::string toPath_;
};

class KivdiRenameProperties : public ::_kiv::driver::rename::KivdRenameProperties {
public:
    static constexpr const char* CLAZZ = "_kiv::driver::rename::initiator::KivdiRenameProperties";

    void setup(session::KivdRenameSessionManager* sessionManager, const ::_kiv::node::KivnProperties& nodeProperties,
               ::_kiv::driver::KivdStringConverter* converter);
    bool isSourceSupplyFinished() const { return sourceSupplyFinished_; }

private:
    bool sourceSupplyFinished_ = false;
};

class KivdiRenameOutputListener {
public:
    virtual ~KivdiRenameOutputListener() = default;
    virtual void onSourceDetermined(uint32_t sourceIndex, const std::string& result, uint16_t reason,
                                    const std::string& path) = 0;
    virtual void onDestinationDetermined(const std::string& result, uint16_t reason, const std::string& path) = 0;
    virtual void onParametersDetermined(const KivdiRenameProperties& properties) = 0;
    virtual void onFileRenamed(uint32_t sourceIndex, uint32_t sequence, const std::string& path, bool renamed,
                               const std::string& fromPath, const std::string& toPath) = 0;
    virtual void onFileCompleted(uint32_t sourceIndex, uint32_t sequence, const char* result, uint16_t reason,
                                 const std::string& path, bool renamed, const std::string& fromPath,
                                 const std::string& toPath) = 0;
    virtual void onFileRejected(uint32_t sourceIndex, uint32_t sequence, const char* result, uint16_t reason,
                                const std::string& path) = 0;
    virtual void onFileError(uint32_t sourceIndex, uint32_t sequence, const char* result, uint16_t reason,
                             const std::string& path) = 0;
    virtual void onFileWaiting(uint32_t sourceIndex, uint32_t sequence, const char* result,
                               const std::string& path) = 0;
    virtual void onFileOmitted(uint64_t count) = 0;
};

// Records to the operation's output log, the callback script's logs and, in a serving process,
// dated lines to the file-operation log. Control characters of paths are written as "?", so that
// a name cannot add lines of its own to what the callback script reads.
class KivdiRenameOutputListenerImpl
    : public ::_kiv::driver::KivdOperationInitiatorOutputListenerImpl<KivdiRenameOutputListenerImpl,
                                                                      KivdiRenameOutputListener> {
public:
    static constexpr const char* CLAZZ = "_kiv::driver::rename::initiator::KivdiRenameOutputListenerImpl";
    static constexpr const char* RECORD_CODE_ = "FM";
    static constexpr const char* SOURCE_WORD_ = "SRC";
    static constexpr const char* DESTINATION_WORD_ = "DST";
    // With a file-operation log in the process the given output log is not kept: the records then
    // go to the process's default output log.
    static constexpr bool REFUSES_OUTPUT_LOG_WITH_FILE_OPERATION_LOG_ = false;

    void onParametersDetermined(const KivdiRenameProperties& properties) override;
    void onFileRenamed(uint32_t sourceIndex, uint32_t sequence, const std::string& path, bool renamed,
                       const std::string& fromPath, const std::string& toPath) override;
    void onFileCompleted(uint32_t sourceIndex, uint32_t sequence, const char* result, uint16_t reason,
                         const std::string& path, bool renamed, const std::string& fromPath,
                         const std::string& toPath) override;

private:
    void _dated(bool renamedLine, const std::string& fromPath, const std::string& toPath);
};

}  // namespace _kiv::driver::rename::initiator
