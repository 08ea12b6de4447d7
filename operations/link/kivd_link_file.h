/*
 * Describes one link while it is being worked on. What was asked for (sequence, source index,
 * specifier and the directory flags) is fixed at construction and has no setter. What is learnt
 * later (permission needed, link created, link path already there) is changed through setters.
 * State changes go through the two pure updateState overloads, so an entry is always an object of
 * a derived class.
 */
#pragma once

#include <cstdint>
#include <string>

#include "driver/kivd_operation_file.h"

namespace _kiv::driver::link {

// One link in flight, keyed by the sequence the serving side gave it. Each side supplies the
// state updates, taken under the entry's lock.
class KivdLinkFile : public ::_kiv::driver::KivdOperationFile {
public:
    static constexpr const char* CLAZZ = "_kiv::driver::link::KivdLinkFile";

    // The serving side's entry: its base is the target's file object (copied).
    KivdLinkFile(::_kiv::_rt::KivFile* target, uint32_t sequence, uint32_t sourceIndex, const std::string& specifier,
                 bool linkAsDirectory, bool destinationAsDirectory, bool requireInteractivePermission,
                 bool linkToExists)
        : KivdOperationFile(target),
          sequence_(sequence),
          sourceIndex_(sourceIndex),
          specifier_(specifier),
          linkAsDirectory_(linkAsDirectory),
          requireInteractivePermission_(requireInteractivePermission),
          linkToExists_(linkToExists),
          destinationAsDirectory_(destinationAsDirectory) {}
    // The client's entry, without a file object.
    KivdLinkFile(uint32_t sequence, uint32_t sourceIndex, const std::string& specifier, bool linkAsDirectory,
                 bool destinationAsDirectory)
        : sequence_(sequence),
          sourceIndex_(sourceIndex),
          specifier_(specifier),
          linkAsDirectory_(linkAsDirectory),
          destinationAsDirectory_(destinationAsDirectory) {}
    ~KivdLinkFile() override;

    uint32_t getSequence() const { return sequence_; }
    uint32_t getSourceIndex() const { return sourceIndex_; }
    const std::string& getSpecifier() const { return specifier_; }
    bool isLinkAsDirectory() const { return linkAsDirectory_; }
    bool isDestinationAsDirectory() const { return destinationAsDirectory_; }
    void setRequireInteractivePermission(bool value) { requireInteractivePermission_ = value; }
    bool isRequireInteractivePermission() const { return requireInteractivePermission_; }
    void setCreated(bool value) { created_ = value; }
    bool isCreated() const { return created_; }
    void setLinkToExists(bool value) { linkToExists_ = value; }
    bool linkToExists() const { return linkToExists_; }

    // Both overloads hand back a state and can report another through previous; the second also
    // takes a reason, for changes that need one.
    virtual uint8_t updateState(uint8_t state, uint8_t* previous) = 0;
    virtual uint8_t updateState(uint8_t state, uint16_t reason, uint8_t* previous) = 0;

private:
    uint32_t sequence_;
    uint32_t sourceIndex_;
    std::string specifier_;
    bool linkAsDirectory_;
    // The client's constructor leaves this flag and linkToExists_ out, so there they start as
    // false.
    bool requireInteractivePermission_ = false;
    // Set by neither constructor: an entry counts as not created until setCreated(true).
    bool created_ = false;
    bool linkToExists_ = false;
    // Declared last, so it is initialised last; both constructor lists follow this order.
    bool destinationAsDirectory_;
};

}  // namespace _kiv::driver::link
