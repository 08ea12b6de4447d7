/*
 * Carries the data of the initiating half of the link operation: targets and destination, link
 * files with their outcome, the options, and the listeners told about progress. A link file is
 * built with its flags and abort reason, and its outcome is filled in later through setCreated.
 * Two kinds of listener stay apart: one receives event objects around the creation of a link, the
 * other receives plain values for output records. The concrete listeners pass themselves to shared
 * base templates, which are left with the calls not overridden here.
 */
#pragma once

#include <cstdint>
#include <string>

#include "driver/kivd_operation_initiator_listeners.h"
#include "driver/kivd_operation_responder_listeners.h"
#include "foundation/log/luzo_output_log.h"
#include "operations/link/kivd_link_event.h"
#include "operations/link/kivd_link_file.h"
#include "operations/link/kivd_link_properties.h"
#include "protocol/session/records/kivd_file.h"

namespace _kiv::driver::link::initiator {

// One target as the serving side resolved it.
class KivdiLinkSource : public ::_kiv::driver::KivdInputFile {
public:
    static constexpr const char* CLAZZ = "_kiv::driver::link::initiator::KivdiLinkSource";

    // The path goes to the base, while index and specifier are kept here and have no setter, so
    // they stay as given for the life of the object.
    KivdiLinkSource(const std::string& path, uint32_t index, const std::string& specifier)
        : KivdInputFile(path), index_(index), specifier_(specifier) {}
    ~KivdiLinkSource() override;

    virtual uint32_t getIndex() const { return index_; }
    virtual const std::string& getSpecifier() const { return specifier_; }

private:
    uint32_t index_;
    std::string specifier_;
};

// The link name or the directory that receives the links.
class KivdiLinkDestination : public ::_kiv::driver::KivdInputFile {
public:
    static constexpr const char* CLAZZ = "_kiv::driver::link::initiator::KivdiLinkDestination";

    explicit KivdiLinkDestination(const std::string& path) : KivdInputFile(path) {}
    ~KivdiLinkDestination() override;
};

// One link to be made.
class KivdiLinkFile : public ::_kiv::driver::link::KivdLinkFile {
public:
    static constexpr const char* CLAZZ = "_kiv::driver::link::initiator::KivdiLinkFile";

    // The five bool parameters stand side by side, so two swapped arguments still compile; check
    // their order at each call. linkToExists goes to the base, whereas linkExistsAsDirectory stays
    // in this class: the first says that the link name exists, the second that what exists is a
    // directory. Note also that sequence comes before sourceIndex here.
    KivdiLinkFile(::_kiv::_rt::KivFile* target, uint32_t sequence, uint32_t sourceIndex, const std::string& specifier,
                  bool linkAsDirectory, bool destinationAsDirectory, bool requireInteractivePermission,
                  bool linkToExists, bool linkExistsAsDirectory, uint16_t abortReason)
        : KivdLinkFile(target, sequence, sourceIndex, specifier, linkAsDirectory, destinationAsDirectory,
                       requireInteractivePermission, linkToExists),
          linkExistsAsDirectory_(linkExistsAsDirectory),
          abortReason_(abortReason) {}
    ~KivdiLinkFile() override;

    // Both overloads are overridden together, because declaring one alone would hide the other
    // from callers that hold this type.
    uint8_t updateState(uint8_t state, uint8_t* previous) override;
    uint8_t updateState(uint8_t state, uint16_t reason, uint8_t* previous) override;

    bool isLinkExistsAsDirectory() const { return linkExistsAsDirectory_; }
    uint16_t getAbortReason() const { return abortReason_; }
    using KivdLinkFile::setCreated;
    // Records the outcome together with the two paths and the kind of link. The using-declaration
    // above keeps the one-argument form callable, which this overload would otherwise hide. That
    // form leaves the fields below as they were: after setCreated(true) alone on a new object,
    // both paths are empty and isSymbolic() is false.
    void setCreated(bool created, const std::string& targetPath, const std::string& linkPath, bool symbolic) {
        KivdLinkFile::setCreated(created);
        targetPath_ = targetPath;
        linkPath_ = linkPath;
        symbolic_ = symbolic;
    }
    const std::string& getTargetPath() const { return targetPath_; }
    const std::string& getLinkPath() const { return linkPath_; }
    bool isSymbolic() const { return symbolic_; }

private:
    bool linkExistsAsDirectory_;
    uint16_t abortReason_;
    std::string targetPath_;
    std::string linkPath_;
    // Initialised here because the constructor does not set it; until the four-argument setCreated
    // runs, false does not yet tell that a hard link was made.
    bool symbolic_ = false;
};

class KivdiLinkFileEvent : public ::_kiv::driver::KivdOperationFileEvent {
public:
    // Gives the base's general "performed" flag the name that fits links; no second flag is kept
    // that could disagree with it.
    bool isCreated() const { return _isPerformed(); }
};

// Adds nothing to the base event. The default listener below is parameterised with the base
// KivdLinkEvent, not with this type.
class KivdiLinkEvent : public ::_kiv::driver::link::KivdLinkEvent {};

class KivdiLinkProperties : public ::_kiv::driver::link::KivdLinkProperties {
public:
    static constexpr const char* CLAZZ = "_kiv::driver::link::initiator::KivdiLinkProperties";

    void setup(session::KivdLinkSessionManager* sessionManager, const ::_kiv::node::KivnProperties& nodeProperties,
               ::_kiv::driver::KivdStringConverter* converter);
    // Read-only to the outside: the flag starts false and can be changed just from within this
    // class.
    bool isSourceSupplyFinished() const { return sourceSupplyFinished_; }

private:
    bool sourceSupplyFinished_ = false;
};

// Extends the shared initiator listener with the two moments around making a link. Both are pure
// virtual, so a concrete listener has to define them.
class KivdiLinkEventListener
    : public ::_kiv::driver::KivdOperationInitiatorEventListener<::_kiv::driver::link::KivdLinkEventListener,
                                                                 KivdiLinkFileEvent> {
public:
    virtual void fileOnCreating(KivdiLinkFileEvent& event) = 0;
    virtual void fileOnCreated(KivdiLinkFileEvent& event) = 0;
};

// The default: DEBUG lines only.
class KivdiLinkEventListenerImpl
    : public ::_kiv::driver::KivdOperationInitiatorEventListenerImpl<
          KivdiLinkEventListenerImpl, KivdiLinkEventListener, ::_kiv::driver::link::KivdLinkEvent, KivdiLinkFileEvent> {
public:
    static constexpr const char* CLAZZ = "_kiv::driver::link::initiator::KivdiLinkEventListenerImpl";
    // A printf-style format: its arguments must be an unsigned int and then a C string, in this
    // order. Changing a conversion here means changing the call that fills it in.
    static constexpr const char* NOTIFYING_LINE_ = "file_on_notifying  %u, %s ...";

    void fileOnCreating(KivdiLinkFileEvent& event) override;
    void fileOnCreated(KivdiLinkFileEvent& event) override;
};

// Takes plain values instead of event objects. In the file calls sourceIndex comes before
// sequence, the reverse of the KivdiLinkFile constructor; both are uint32_t, so the compiler does
// not notice a swap.
class KivdiLinkOutputListener {
public:
    virtual ~KivdiLinkOutputListener() = default;
    virtual void onSourceDetermined(uint32_t index, const std::string& host, uint16_t port,
                                    const std::string& path) = 0;
    virtual void onDestinationDetermined(const std::string& host, uint16_t port, const std::string& path) = 0;
    virtual void onParametersDetermined(const KivdiLinkProperties& properties) = 0;
    virtual void onFileCreated(uint32_t sourceIndex, uint32_t sequence, const std::string& path, bool created,
                               const std::string& targetPath, const std::string& linkPath, bool symbolic) = 0;
    // Repeats the creation values of onFileCreated, so a final record can be written without
    // remembering the earlier call.
    virtual void onFileCompleted(uint32_t sourceIndex, uint32_t sequence, const char* result, uint16_t reason,
                                 const std::string& path, bool created, const std::string& targetPath,
                                 const std::string& linkPath, bool symbolic) = 0;
    // Rejections and errors carry a reason and the path but no link paths.
    virtual void onFileRejected(uint32_t sourceIndex, uint32_t sequence, const char* result, uint16_t reason,
                                const std::string& path) = 0;
    virtual void onFileError(uint32_t sourceIndex, uint32_t sequence, const char* result, uint16_t reason,
                             const std::string& path) = 0;
    virtual void onFileWaiting(uint32_t sourceIndex, uint32_t sequence, const char* result,
                               const std::string& path) = 0;
    // Gets a count alone, so omitted files cannot be told apart here.
    virtual void onFileOmitted(uint64_t count) = 0;
};

// Records to the operation's output log, the callback script's logs and, in a serving process,
// dated lines to the file-operation log. Control characters of paths are written as "?".
class KivdiLinkOutputListenerImpl
    : public ::_kiv::driver::KivdOperationInitiatorOutputListenerImpl<KivdiLinkOutputListenerImpl,
                                                                      KivdiLinkOutputListener> {
public:
    static constexpr const char* CLAZZ = "_kiv::driver::link::initiator::KivdiLinkOutputListenerImpl";
    static constexpr const char* RECORD_CODE_ = "FL";
    // In the wording of links, the source is the target that a link points to, hence the word
    // differs from the parameter names.
    static constexpr const char* SOURCE_WORD_ = "TARGET";
    static constexpr const char* DESTINATION_WORD_ = "LINK_NAME/DIR";
    // An output-log handler given in a serving process that has a file-operation log is a
    // LuzoIllegalArgumentException of setup.
    static constexpr bool REFUSES_OUTPUT_LOG_WITH_FILE_OPERATION_LOG_ = true;

    // Three calls are overridden because their content is particular to links; the remaining ones
    // of the interface are left to the base template.
    void onParametersDetermined(const KivdiLinkProperties& properties) override;
    void onFileCreated(uint32_t sourceIndex, uint32_t sequence, const std::string& path, bool created,
                       const std::string& targetPath, const std::string& linkPath, bool symbolic) override;
    void onFileCompleted(uint32_t sourceIndex, uint32_t sequence, const char* result, uint16_t reason,
                         const std::string& path, bool created, const std::string& targetPath,
                         const std::string& linkPath, bool symbolic) override;

private:
    void _dated(bool creation, const std::string& kind, const std::string& targetPath, const std::string& linkPath);
};

}  // namespace _kiv::driver::link::initiator
