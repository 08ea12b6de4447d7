/*
 * Gives both transfer halves one read-only view of the transfer settings, layered on the driver's
 * general properties. An object is built without arguments and gets its inputs through setup;
 * after that, callers use const getters. The mode types are aliases of the node layer's types, so
 * values pass between the two layers without conversion. Most getters are virtual and can be
 * replaced by a subclass, while setup and the last group cannot.
 */
#pragma once

#include <cstdint>
#include <string>

#include "driver/kivd_properties.h"
#include "node/kivn_initiator_transfer_properties.h"

namespace _kiv::node {
class KivnProperties;
}
namespace _kiv::driver {
class KivdStringConverter;
}

namespace _kiv::driver::transfer {

namespace session {
// A forward declaration is enough here because setup only takes a pointer; code that calls into
// the session driver needs its full header.
class KivdtSessionDriver;
}

// The resolved settings of a transfer, common to both halves. Only what the halves build on is
// declared here; the transfer core defines it.
class KivdtProperties : public ::_kiv::driver::KivdProperties {
public:
    static constexpr const char* CLAZZ = "_kiv::driver::transfer::KivdtProperties";

    using COPY_MODE_TYPE = ::_kiv::node::KivnInitiatorTransferProperties::COPY_MODE_TYPE;
    using OVERWRITE_MODE_TYPE = ::_kiv::node::KivnInitiatorTransferProperties::OVERWRITE_MODE_TYPE;
    using FAIL_ACTION_TYPE = ::_kiv::node::KivnInitiatorTransferProperties::FAIL_ACTION_TYPE;
    using AHEAD_LIST_EXT_TYPE = ::_kiv::node::KivnInitiatorTransferProperties::AHEAD_LIST_EXT_TYPE;

    KivdtProperties() = default;
    ~KivdtProperties() override = default;

    // The node properties come in as const, so setup cannot change them through this reference,
    // whereas the session driver and the converter are passed as mutable pointers. Being
    // non-virtual, setup runs this class's version even when called on a subclass object through a
    // base pointer.
    void setup(session::KivdtSessionDriver* sessionDriver, const ::_kiv::node::KivnProperties& nodeProperties,
               ::_kiv::driver::KivdStringConverter* converter);

    // Overrides must match these signatures exactly, const included. A subclass method that drops
    // the const hides the getter instead of replacing it, and calls through KivdtProperties still
    // reach this version; writing override turns that slip into a compile error.
    virtual COPY_MODE_TYPE getCopyMode() const;
    virtual std::string getCopyModeAsString() const;
    virtual OVERWRITE_MODE_TYPE getOverwriteMode() const;
    virtual std::string getOverwriteModeAsString() const;
    virtual FAIL_ACTION_TYPE getFailActionMode() const;
    virtual std::string getFailActionModeAsString() const;
    virtual bool isPreservePermission() const;
    virtual bool isPreservePermissionMode() const;
    virtual bool isPreservePermissionOwnerGroup() const;
    virtual bool isPreservePermissionTimestamps() const;
    virtual bool isPreservePermissionWin32Attributes() const;
    virtual bool isPreservePermissionTimestampsNoDirectory() const;
    virtual bool isPreservePermissionTimestampsOnDirectoryExit() const;
    virtual bool isPreserveExecutability() const;
    virtual bool isPreserveOwner() const;
    virtual bool isPreserveGroup() const;
    virtual bool isPreserveModified() const;
    virtual bool isPreserveCreated() const;
    virtual bool isPreserveAccessed() const;
    virtual bool isPreserveByNames() const;
    virtual bool isNotPreserveModifiedForDirectory() const;
    virtual bool isNotPreserveModifiedForLink() const;
    virtual bool isTryAccessedStayInProgress() const;
    virtual bool isUseFileFilterHandler() const;
    virtual bool getNoApplicationIOKeepWrite() const;
    virtual bool getNoApplicationIOKeepMemalign() const;
    virtual bool getFileIOExtensionAsyncLinux() const;
    virtual uint32_t getFileIOExtensionRemoteAlignment() const;
    virtual bool isCopyInRecursive() const;
    virtual bool isAnyDirs() const;
    virtual bool isRegex() const;
    virtual bool isVerifyPayload() const;
    virtual bool isCopySymbolicLink() const;
    virtual bool isFollowSymbolicLink() const;
    virtual bool isDereferenceSource() const;
    virtual bool isNoCopyEmptyFile() const;
    virtual bool isNoCopyEmptyDirectory() const;
    virtual bool isNoCopyFileStartInDot() const;
    virtual bool isNoCopyDirectoryStartInDot() const;
    virtual bool getNoDeadSymbolicLink() const;
    virtual bool isCopyHidden() const;
    virtual bool isCheckArchive() const;
    virtual bool isResuming() const;
    virtual bool getIntegrityCheckOnResume() const;
    virtual bool getFixCurrentAmountOnResume() const;
    virtual bool isNoApplicationIO() const;
    virtual uint32_t getNoApplicationIONumberOfFiles() const;
    // Signed, unlike the file count above. Check for a negative value before comparing it with an
    // unsigned size: converted to uint64_t, -1 becomes 18446744073709551615 and would pass as a
    // huge file size.
    virtual int64_t getNoApplicationIOFileSize() const;
    virtual std::string getDigestMethod() const;
    virtual bool isUseProperCopyAndSync() const;
    virtual bool isNoDirectoryCreationBySourceDirectoryName() const;
    virtual bool isSyncEx() const;
    virtual bool isSyncExRsyncCompatible() const;
    // Returns a reference where the other string getters return a copy. An override must therefore
    // refer to a string that outlives the call, such as a member, and never to a local or a
    // temporary.
    virtual const std::string& getSyncExRsyncCompatibleLogOutFormat() const;
    virtual bool isSyncExIncludeModifiedNewer() const;
    virtual bool isSyncExIncludeModifiedIdent() const;
    virtual bool isSyncExIncludeModifiedOlder() const;
    virtual bool isSyncExIncludeSizeIdent() const;
    virtual bool isSyncExIncludeSizeDifferent() const;
    virtual bool isSyncExAndIncludes() const;
    virtual bool isSyncExExcludeModifiedSizeIdent() const;
    virtual bool isSyncExUseChecksum() const;
    virtual bool isSyncExIgnoreNew() const;
    virtual bool isSyncExIgnoreExisting() const;
    virtual bool isSyncExDeleteExtraneousFromDestination() const;
    virtual bool isSyncExDeleteBefore() const;
    virtual bool isSyncExDeleteAfter() const;
    virtual bool isSyncExWholeFile() const;
    virtual bool isSyncExInplace() const;
    // A number rather than a bool, so a caller that converts it to bool loses the difference
    // between 1 and higher values.
    virtual uint8_t getSyncExOneFileSystem() const;

    // These last getters are not virtual. A subclass that declares one of the same name only hides
    // it, and code holding a KivdtProperties reference keeps calling the version here.
    bool getNoContentTransmission() const;
    bool getAheadListing() const;
    AHEAD_LIST_EXT_TYPE getAheadListingExtensionType() const;
    uint64_t getAheadListingExtensionSize() const;
    uint32_t getProgressSpeedAllowShortTime() const;
};

}  // namespace _kiv::driver::transfer
