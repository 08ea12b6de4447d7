#pragma once

#include <string>

#include "foundation/util/interaction/luzo_interactive_event.h"

namespace _kiv::driver::link::interaction {

// The question put to the user before a link name is replaced.
class KivdrLinkConfirmationEvent : public ::luzo::util::interaction::LuzoConfirmationEvent {
public:
    static constexpr const char* CLAZZ = "_kiv::driver::link::interaction::KivdrLinkConfirmationEvent";

    void setDestinationPath(const std::string& path) { destinationPath_ = path; }
    const std::string& getDestinationPath() const { return destinationPath_; }
    void setSourcePath(const std::string& path) { sourcePath_ = path; }
    const std::string& getSourcePath() const { return sourcePath_; }
    void setLinkAsDirectory(bool value) { linkAsDirectory_ = value; }
    bool isLinkAsDirectory() const { return linkAsDirectory_; }
    void setDestinationAsDirectory(bool value) { destinationAsDirectory_ = value; }
    bool isDestinationAsDirectory() const { return destinationAsDirectory_; }
    void setLinkToExists(bool value) { linkToExists_ = value; }
    bool isLinkToExists() const { return linkToExists_; }

private:
    std::string destinationPath_;
    std::string sourcePath_;
    bool linkAsDirectory_ = false;
    bool destinationAsDirectory_ = false;
    bool linkToExists_ = false;
};

class KivdrLinkConfirmationEventResponse : public ::luzo::util::interaction::LuzoConfirmationEventResponse {
public:
    static constexpr const char* CLAZZ = "_kiv::driver::link::interaction::KivdrLinkConfirmationEventResponse";

    // LuzoStdException when it cannot be allocated; the caller deletes it.
    static KivdrLinkConfirmationEventResponse* createInstance(bool value);
    bool getValue() const override { return value_; }

private:
    explicit KivdrLinkConfirmationEventResponse(bool value) : value_(value) {}
    bool value_;
};

// createPerform takes exactly a KivdrLinkConfirmationEvent (LuzoIllegalArgumentException
// otherwise) and hands back exactly a KivdrLinkConfirmationEventResponse (LuzoInteractionException
// otherwise), or null for no answer.
class KivdrLinkConfirmationEventHandler : public ::luzo::util::interaction::LuzoInteractiveEventHandler {
public:
    static constexpr const char* CLAZZ = "_kiv::driver::link::interaction::KivdrLinkConfirmationEventHandler";

    ~KivdrLinkConfirmationEventHandler() override = default;
    ::luzo::util::interaction::LuzoInteractiveEventResponse* createPerform(
        const ::luzo::util::interaction::LuzoInteractiveEvent& event) override;

protected:
    virtual ::luzo::util::interaction::LuzoInteractiveEventResponse* _createPerform(
        const KivdrLinkConfirmationEvent& event) = 0;
};

// Asks "Replace file as link : PATH ? [yes/no] " on the terminal when the link name exists (the
// path is the destination joined with the source's last name when the link goes inside the
// destination directory); an answer beginning with y or Y replaces. No response otherwise.
class KivdrLinkConfirmationEventDefaultHandler : public KivdrLinkConfirmationEventHandler {
public:
    static constexpr const char* CLAZZ =
        "_kiv::driver::link::interaction::KivdrLinkConfirmationEventDefaultHandler";

    // The path the prompt names.
    static std::string _getLinkTo(const KivdrLinkConfirmationEvent& event);

protected:
    ::luzo::util::interaction::LuzoInteractiveEventResponse* _createPerform(
        const KivdrLinkConfirmationEvent& event) override;
};

}  // namespace _kiv::driver::link::interaction
