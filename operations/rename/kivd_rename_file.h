/*
 * Holds what one side of the session remembers about a single rename between its request and its
 * end. The identity and the two directory flags are fixed at construction, while the permission,
 * renamed and target-exists flags change as the rename moves on. The class stays abstract, since
 * each side derives from it to define the state changes.
 */
#pragma once

#include <cstdint>
#include <string>

#include "driver/kivd_operation_file.h"

namespace _kiv::driver::rename {

// One rename in flight, keyed by the sequence the serving side gave it. Each side supplies the
// state updates, taken under the entry's lock.
class KivdRenameFile : public ::_kiv::driver::KivdOperationFile {
public:
    static constexpr const char* CLAZZ = "_kiv::driver::rename::KivdRenameFile";

    // The serving side's entry over a copy of the file object.
    KivdRenameFile(::_kiv::_rt::KivFile* file, uint32_t sequence, uint32_t sourceIndex, const std::string& specifier,
                   bool renameAsDirectory, bool destinationAsDirectory, bool requireInteractivePermission,
                   bool renameToExists)
        : KivdOperationFile(file),
          sequence_(sequence),
          sourceIndex_(sourceIndex),
          specifier_(specifier),
          renameAsDirectory_(renameAsDirectory),
          requireInteractivePermission_(requireInteractivePermission),
          renameToExists_(renameToExists),
          destinationAsDirectory_(destinationAsDirectory) {}
    // The client's entry, without a file object.
    KivdRenameFile(uint32_t sequence, uint32_t sourceIndex, const std::string& specifier, bool renameAsDirectory,
                   bool destinationAsDirectory)
        : sequence_(sequence),
          sourceIndex_(sourceIndex),
          specifier_(specifier),
          renameAsDirectory_(renameAsDirectory),
          destinationAsDirectory_(destinationAsDirectory) {}
    ~KivdRenameFile() override;

    uint32_t getSequence() const { return sequence_; }
    uint32_t getSourceIndex() const { return sourceIndex_; }
    // Returns a reference into the entry, so it must not be kept after the entry is gone.
    const std::string& getSpecifier() const { return specifier_; }
    bool isRenameAsDirectory() const { return renameAsDirectory_; }
    bool isDestinationAsDirectory() const { return destinationAsDirectory_; }
    void setRequireInteractivePermission(bool value) { requireInteractivePermission_ = value; }
    bool isRequireInteractivePermission() const { return requireInteractivePermission_; }
    void setRenamed(bool value) { renamed_ = value; }
    bool isRenamed() const { return renamed_; }
    void setRenameToExists(bool value) { renameToExists_ = value; }
    bool renameToExists() const { return renameToExists_; }

    // Both overloads take a pointer through which the earlier state can be handed back; the second
    // also takes a reason to go with the new state.
    virtual uint8_t updateState(uint8_t state, uint8_t* previous) = 0;
    virtual uint8_t updateState(uint8_t state, uint16_t reason, uint8_t* previous) = 0;

private:
    uint32_t sequence_;
    uint32_t sourceIndex_;
    std::string specifier_;
    bool renameAsDirectory_;
    // This default and the two below matter for the client's constructor, which does not set these
    // flags.
    bool requireInteractivePermission_ = false;
    bool renamed_ = false;
    bool renameToExists_ = false;
    // Has no default, like the sequence, the source index and renameAsDirectory_, so a further
    // constructor must set all four or they hold indeterminate values.
    bool destinationAsDirectory_;
};

}  // namespace _kiv::driver::rename
