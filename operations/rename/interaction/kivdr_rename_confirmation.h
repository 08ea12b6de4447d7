#pragma once

#include <string>

#include "foundation/util/interaction/luzo_interactive_event.h"

namespace _kiv::driver::rename::interaction {

// The question put to the user before an existing target is overwritten.
class KivdrRenameConfirmationEvent : public ::luzo::util::interaction::LuzoConfirmationEvent {
public:
    static constexpr const char* CLAZZ = "_kiv::driver::rename::interaction::KivdrRenameConfirmationEvent";

    virtual void setDestinationPath(const std::string& path) { destinationPath_ = path; }
    virtual const std::string& getDestinationPath() const { return destinationPath_; }
    virtual void setSourcePath(const std::string& path) { sourcePath_ = path; }
    virtual const std::string& getSourcePath() const { return sourcePath_; }
    virtual bool isRenameAsDirectory() const { return renameAsDirectory_; }
    virtual void setRenameAsDirectory(bool value) { renameAsDirectory_ = value; }
    virtual bool isDestinationAsDirectory() const { return destinationAsDirectory_; }
    virtual void setDestinationAsDirectory(bool value) { destinationAsDirectory_ = value; }
    virtual bool renameToExists() const { return renameToExists_; }
    virtual void setRenameToExists(bool value) { renameToExists_ = value; }

private:
    std::string destinationPath_;
    std::string sourcePath_;
    bool renameAsDirectory_ = false;
    bool destinationAsDirectory_ = false;
    bool renameToExists_ = false;
};

class KivdrRenameConfirmationEventResponse : public ::luzo::util::interaction::LuzoConfirmationEventResponse {
public:
    static constexpr const char* CLAZZ = "_kiv::driver::rename::interaction::KivdrRenameConfirmationEventResponse";

    // LuzoStdException when it cannot be allocated; the caller deletes it.
    static KivdrRenameConfirmationEventResponse* createInstance(bool value);
    bool getValue() const override { return value_; }

private:
    explicit KivdrRenameConfirmationEventResponse(bool value) : value_(value) {}
    bool value_;
};

// createPerform takes exactly a KivdrRenameConfirmationEvent (LuzoIllegalArgumentException
// otherwise) and hands back exactly a KivdrRenameConfirmationEventResponse
// (LuzoInteractionException otherwise), or null for no answer.
class KivdrRenameConfirmationEventHandler : public ::luzo::util::interaction::LuzoInteractiveEventHandler {
public:
    static constexpr const char* CLAZZ = "_kiv::driver::rename::interaction::KivdrRenameConfirmationEventHandler";

    ~KivdrRenameConfirmationEventHandler() override = default;
    ::luzo::util::interaction::LuzoInteractiveEventResponse* createPerform(
        const ::luzo::util::interaction::LuzoInteractiveEvent& event) override;

protected:
    virtual ::luzo::util::interaction::LuzoInteractiveEventResponse* _createPerform(
        const KivdrRenameConfirmationEvent& event) = 0;
};

// Asks "Overwrite file : TARGET ? [yes/no] " on the terminal when the target exists (the target
// is the destination joined with the source's last name when the destination is a directory);
// an answer beginning with y or Y overwrites; end of input, a read error or a termination signal
// while waiting is no. No response when the target does not exist.
class KivdrRenameConfirmationEventDefaultHandler : public KivdrRenameConfirmationEventHandler {
public:
    static constexpr const char* CLAZZ =
        "_kiv::driver::rename::interaction::KivdrRenameConfirmationEventDefaultHandler";

    // The prompt's text for the event.
    static std::string promptOf(const KivdrRenameConfirmationEvent& event);

protected:
    ::luzo::util::interaction::LuzoInteractiveEventResponse* _createPerform(
        const KivdrRenameConfirmationEvent& event) override;
};

}  // namespace _kiv::driver::rename::interaction
