#pragma once

#include <cstdint>
#include <string>

#include "node/kivn_single_operation_sources.h"
#include "protocol/session/records/kivn_initiator_properties.h"

namespace _kiv::node {

// What a client needs to run one change-attribute operation: the common client settings, the
// remote targets, the link options and the owner, group or mode to set. The properties only store
// them; the operation handler turns them into option bits and request records.
class KivnInitiatorChangeAttributeProperties : public KivnInitiatorProperties {
public:
    static constexpr const char* CLAZZ = "_kiv::node::KivnInitiatorChangeAttributeProperties";

    KivnInitiatorChangeAttributeProperties() = default;
    // Copies keep the settings and the paths in order; their cursor is at the end.
    KivnInitiatorChangeAttributeProperties(const KivnInitiatorChangeAttributeProperties& other);
    KivnInitiatorChangeAttributeProperties& operator=(const KivnInitiatorChangeAttributeProperties& other);
    ~KivnInitiatorChangeAttributeProperties() override = default;

    // LuzoStdException when it cannot be allocated; the caller deletes it.
    KivnInitiatorChangeAttributeProperties* createClone() const override;

    bool isNoDereference() const { return s_.noDereference; }
    void setNoDereference(bool on) { s_.noDereference = on; }
    bool isIgnoreLink() const { return s_.ignoreLink; }
    void setIgnoreLink(bool on) { s_.ignoreLink = on; }
    bool isRecursive() const { return s_.recursive; }
    void setRecursive(bool on) { s_.recursive = on; }
    bool isFollowCmdLinkDir() const { return s_.followCmdLinkDir; }
    void setFollowCmdLinkDir(bool on) { s_.followCmdLinkDir = on; }
    bool isFollowAll() const { return s_.followAll; }
    void setFollowAll(bool on) { s_.followAll = on; }
    bool isNoFollow() const { return s_.noFollow; }
    void setNoFollow(bool on) { s_.noFollow = on; }

    bool isUsingModeSubstitute() const { return s_.usingModeSubstitute; }
    void setUsingModeSubstitute(bool on) { s_.usingModeSubstitute = on; }
    bool isUsingModePlus() const { return s_.usingModePlus; }
    void setUsingModePlus(bool on) { s_.usingModePlus = on; }
    bool isUsingModeMinus() const { return s_.usingModeMinus; }
    void setUsingModeMinus(bool on) { s_.usingModeMinus = on; }
    uint32_t getModesSubstitute() const { return s_.modesSubstitute; }
    void setModesSubstitute(uint32_t modes) { s_.modesSubstitute = modes; }
    uint32_t getModesPlus() const { return s_.modesPlus; }
    void setModesPlus(uint32_t modes) { s_.modesPlus = modes; }
    uint32_t getModesMinus() const { return s_.modesMinus; }
    void setModesMinus(uint32_t modes) { s_.modesMinus = modes; }
    // The symbolic mode text as the user gave it ("u+x,g-w").
    const std::string& getModeModifiers() const { return s_.modeModifiers; }
    void setModeModifiers(const std::string& text) { s_.modeModifiers = text; }

    bool isUsingOwnerUidNumber() const { return s_.usingOwnerUidNumber; }
    void setUsingOwnerUidNumber(bool on) { s_.usingOwnerUidNumber = on; }
    bool isUsingOwnerGidNumber() const { return s_.usingOwnerGidNumber; }
    void setUsingOwnerGidNumber(bool on) { s_.usingOwnerGidNumber = on; }
    bool isUsingOwnerUidString() const { return s_.usingOwnerUidString; }
    void setUsingOwnerUidString(bool on) { s_.usingOwnerUidString = on; }
    bool isUsingOwnerGidString() const { return s_.usingOwnerGidString; }
    void setUsingOwnerGidString(bool on) { s_.usingOwnerGidString = on; }
    uint32_t getUidNumber() const { return s_.uidNumber; }
    void setUidNumber(uint32_t uid) { s_.uidNumber = uid; }
    uint32_t getGidNumber() const { return s_.gidNumber; }
    void setGidNumber(uint32_t gid) { s_.gidNumber = gid; }
    const std::string& getUidString() const { return s_.uidString; }
    void setUidString(const std::string& name) { s_.uidString = name; }
    const std::string& getGidString() const { return s_.gidString; }
    void setGidString(const std::string& name) { s_.gidString = name; }

    void addPath(const std::string& path);
    uint64_t getNumberOfPaths() const { return paths_.size(); }
    void resetPathIterator() const { paths_.reset(); }
    bool hasNextPath() const { return paths_.hasNext(); }
    // Valid until the next call; past the end LuzoIllegalStateException.
    const std::string& nextPath() const { return paths_.next(CLAZZ); }

private:
    struct Settings {
        bool noDereference = false;
        bool ignoreLink = false;
        bool recursive = false;
        bool followCmdLinkDir = false;
        bool followAll = false;
        bool noFollow = false;
        bool usingModeSubstitute = false;
        bool usingModePlus = false;
        bool usingModeMinus = false;
        uint32_t modesSubstitute = 0;
        uint32_t modesPlus = 0;
        uint32_t modesMinus = 0;
        std::string modeModifiers;
        bool usingOwnerUidNumber = false;
        bool usingOwnerGidNumber = false;
        bool usingOwnerUidString = false;
        bool usingOwnerGidString = false;
        uint32_t uidNumber = 0;
        uint32_t gidNumber = 0;
        std::string uidString;
        std::string gidString;
    };

    void _copy(const KivnInitiatorChangeAttributeProperties& other);

    Settings s_;
    KivnSingleOperationSources paths_;
};

}  // namespace _kiv::node
