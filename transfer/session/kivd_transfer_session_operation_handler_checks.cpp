// The serving side's checks of the client's destination and sources, and whether the exchanged
// settings can run at all.

#include <strings.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <string>

#include "driver/_session/kivd_session_negotiation_intercepter.h"
#include "driver/kivd_utility.h"
#include "foundation/io/io_exceptions.h"
#include "foundation/io/luzo_file.h"
#include "foundation/log/luzo_log.h"
#include "foundation/rt/exceptions.h"
#include "foundation/rt/failure_detail.h"
#include "protocol/messages/kivp_protocol_version.h"
#include "protocol/session/kivp_session_properties.h"
#include "protocol/session/records/kivd_document_root.h"
#include "protocol/session/version/kivp_protocol_version_utility.h"
#include "runtime/kiv_file.h"
#include "transfer/initiator/kivdti_source.h"
#include "transfer/session/kivd_transfer_session_operation_handler.h"

namespace _kiv::driver::transfer::session {

namespace lr = ::luzo::_rt;
using ::_kiv::_rt::KivFile;
using ::_kiv::driver::KivdDocumentRoot;
using ::_kiv::driver::KivdUtility;
using ::_kiv::driver::transfer::initiator::KivdtiSource;
using ::_kiv::proto::version::KivpProtocolVersion;
using Features = ::_kiv::proto::version::KivpProtocolVersionUtility;

namespace {

bool hasWildcardName(const std::string& path) {
    const KivFile file(path);
    return KivdUtility::hasWildcards(file.getName());
}

// A name part that would lead out of the directory it is meant for.
bool leavesItsDirectory(const std::string& part) {
    return part.find('/') != std::string::npos || part == "..";
}

// A destination refused before the transfer starts, noted for the run's failure line with the path
// as the client named it and the system's reason (error 0 for none).
uint16_t refuseDestination(uint16_t reason, const std::string& destination, int error) {
    ::_kiv::reason::noteFailureDetail(
        {reason, "", KivdUtility::escaped(destination), error != 0 ? std::strerror(error) : ""});
    return reason;
}

// The error of looking at a path: 0 when it exists (following links).
int lookUpError(const std::string& path) {
    struct stat status {};
    return ::stat(path.c_str(), &status) == 0 ? 0 : errno;
}

// A path the session's user may not reach (a directory on the way it may not search): nothing of
// what lies there, its kind or whether it is there at all, is told.
bool unreachable(const std::string& path) {
    struct stat status {};
    return ::lstat(path.c_str(), &status) != 0 && errno == EACCES;
}

}  // namespace

void KivdTransferSessionOperationHandler::_logCheckFailure(const lr::LuzoException& e, int line) const {
    if (LUZOLogGetLevel() > 2) {
        _LUZOLogInfo(CLAZZ, 0, line, "%s", e.getMessages().empty() ? e.getMessage().c_str() : e.getMessages().c_str());
    } else {
        _LUZOLogDebug(CLAZZ, 0, line, "%s", e.what());
    }
}

std::string KivdTransferSessionOperationHandler::_makePath(const std::string& path, bool workingDirectoryOnly) const {
    const auto* properties = _sessionProperties();
    const std::string expanded = KivdUtility::replaceTildeAsHomeDirectory(path, properties->getUserHomeDirectory());
    const KivFile file(expanded);
    if (!file.isRelative()) {
        return file.getPath();
    }
    std::string base = properties->getWorkingDirectory();
    if (base.empty() && !workingDirectoryOnly) {
        base = properties->getUserHomeDirectory();
    }
    if (base.empty()) {
        if (workingDirectoryOnly) {
            return expanded;
        }
        throw ::luzo::io::LuzoFileNotFoundException(CLAZZ, __LINE__,
                                                    "A parent path for a relative path as destination is empty.");
    }
    return KivFile(base, expanded).getPath();
}

std::string KivdTransferSessionOperationHandler::_makeDestination() const { return _makePath(destination_, false); }

KivFile* KivdTransferSessionOperationHandler::_createSourceFile(const std::string& source) const {
    const auto* properties = _sessionProperties();
    return KivdUtility::createFileWithHomeAndWorkDir(source, properties->getUserHomeDirectory(),
                                                     properties->getWorkingDirectory());
}

// ---- document areas

uint16_t KivdTransferSessionOperationHandler::_acquirePath(const std::string& path, int32_t access,
                                                           const char* what) const {
    const KivFile file(path);
    int32_t rejected = KivdDocumentRoot::DOC_RJT_REASON_NONE;
    if (_sessionProperties()->acquire(file, access, rejected)) {
        return 0;
    }
    _LUZOLogInfo(CLAZZ, 0, __LINE__, "The %s named by the client is out of the document areas or refused (%d).", what,
                 rejected);
    return rejected == KivdDocumentRoot::DOC_RJT_REASON_NOT_INCLUDED ? REASON_FILE_OUT_OF_DOC_ROOT_
                                                                      : REASON_FILE_ACCESS_DENIED_;
}

bool KivdTransferSessionOperationHandler::_travelsAsLink(const std::string& source, const KivFile& file) const {
    // Followed (-L, -k, an unsafe link under --copy-unsafe-links) or named with a trailing "/"
    // or "/.", the operand is what the link leads to; areas that list their files judge each name.
    if (isFollowSymbolicLink() || isCopySymbolicLink() || isSyncExCopyUnsafeLinks() || source.empty() ||
        ::luzo::io::LuzoFile::endsWithSeparator(source) || source == "." ||
        _sessionProperties()->hasSpecificFilesToAcquire()) {
        return false;
    }
    return file.isSymlink();
}

// Every path the client named is asked of the document areas as it will be used, before anything
// opens or probes it. Without areas (a client, a local copy's serving half) everything passes.
uint16_t KivdTransferSessionOperationHandler::_acquireRequestedPaths() const {
    if (_sessionProperties()->getDocumentRoots().empty()) {
        return 0;
    }
    for (const std::string* part : {&exchangedSaving_.values.prefix, &exchangedSaving_.values.suffix, &backupSuffix_}) {
        if (leavesItsDirectory(*part)) {
            _LUZOLogInfo(CLAZZ, 0, __LINE__, "A name part given by the client leaves its directory (%s).",
                         part->c_str());
            return REASON_FILE_ACCESS_DENIED_;
        }
    }
    try {
        if (initiator_) {
            if (!filesFrom_.empty()) {
                return filesFromSourceDirectory_.empty()
                           ? 0
                           : _acquirePath(_makePath(filesFromSourceDirectory_, false), KivdDocumentRoot::DOC_ACC_READ,
                                          "source directory");
            }
            for (const std::string& source : sources_) {
                std::unique_ptr<KivFile> file(_createSourceFile(source));
                // A link the run sends as a link is only read: where it lies judges it, as for a
                // link met in the walk, not where it leads.
                std::unique_ptr<KivFile> parent(_travelsAsLink(source, *file) ? file->createParent() : nullptr);
                const uint16_t reason =
                    _acquirePath((parent ? *parent : *file).getPath(), KivdDocumentRoot::DOC_ACC_READ, "source");
                if (reason != 0) {
                    return reason;
                }
            }
            return 0;
        }
        const std::string destination = _makeDestination();
        uint16_t reason = _acquirePath(destination, KivdDocumentRoot::DOC_ACC_WRITE, "destination");
        // Backup, temporary and partial directories are placed under the destination when relative.
        for (const std::string* directory : {&backupDirectory_, &exchangedSaving_.values.temporaryDirectory,
                                             &exchangedSaving_.values.partialDirectory}) {
            if (reason != 0 || directory->empty()) {
                continue;
            }
            const std::string expanded =
                KivdUtility::replaceTildeAsHomeDirectory(*directory, _sessionProperties()->getUserHomeDirectory());
            const std::string path = expanded[0] == '/' ? expanded : KivFile(destination, expanded).getPath();
            reason = _acquirePath(path, KivdDocumentRoot::DOC_ACC_WRITE, "directory");
        }
        return reason;
    } catch (const lr::LuzoException& e) {
        // A path that cannot be made is refused by the checks that follow.
        _logCheckFailure(e, __LINE__);
        return 0;
    }
}

// ---- destination and sources

uint16_t KivdTransferSessionOperationHandler::_destinationExists() const {
    if (KivpProtocolVersion::getVersionNumber(_getPeerProtocolVersion()) == 0 && !hasSequence() &&
        ensureDestinationInFileTransfer_) {
        return 0;
    }
    try {
        const std::string made = _makeDestination();
        const KivFile destination(made);
        if (!destination_.empty() && destination_.back() == '/') {
            if (syncEx_) {
                // A missing destination is made, but an existing file is no place for the tree:
                // left to the transfer, it would be taken for a conflicting entry and deleted.
                std::string bare = made;
                while (bare.size() > 1 && bare.back() == '/') {
                    bare.pop_back();
                }
                const KivFile plain(bare);
                if (lookUpError(bare) == EACCES) {
                    return refuseDestination(REASON_FILE_ACCESS_DENIED_, destination_, EACCES);
                }
                return !plain.exists(false) || plain.isDirectory(false)
                           ? 0
                           : refuseDestination(REASON_NOT_DIRECTORY_, destination_, ENOTDIR);
            }
            if (unreachable(made)) {
                return refuseDestination(REASON_FILE_ACCESS_DENIED_, destination_, EACCES);
            }
            return destination.isDirectory(false) ? 0
                                                  : refuseDestination(REASON_NOT_DIRECTORY_, destination_,
                                                                      lookUpError(made) == 0 ? ENOTDIR
                                                                                             : lookUpError(made));
        }
        std::unique_ptr<KivFile> parent(destination.createParent());
        if (!parent) {
            _LUZOLogInfo(CLAZZ, 0, __LINE__, "A parent path is null in checking destination (%s).", made.c_str());
            return REASON_FILE_NOT_FOUND_;
        }
        if (parent->getPath().empty()) {
            _LUZOLogInfo(CLAZZ, 0, __LINE__, "A parent path is empty in checking destination (%s).", made.c_str());
            return REASON_FILE_NOT_FOUND_;
        }
        if (!parent->exists(false)) {
            const int error = lookUpError(parent->getPath());
            return refuseDestination(error == EACCES ? REASON_FILE_ACCESS_DENIED_ : REASON_FILE_NOT_FOUND_,
                                     destination_, error != 0 ? error : ENOENT);
        }
        return parent->isDirectory(false) ? 0 : refuseDestination(REASON_NOT_DIRECTORY_, destination_, ENOTDIR);
    } catch (const lr::LuzoException& e) {
        _logCheckFailure(e, __LINE__);
        return REASON_FILE_NOT_FOUND_;
    }
}

uint16_t KivdTransferSessionOperationHandler::_validateDestinationAndSources() const {
    if (!Features::isSupported(Features::FEATURE_PROPER_CP_SYNC_SUPPORT_, _getProtocolVersion()) ||
        !isUseProperCopyAndSync()) {
        return 0;
    }
    // A list that names nothing sends nothing: no source to judge, and no fault of the peer.
    if (_isEmptyFilesFromList()) {
        return 0;
    }
    uint16_t reason = _refuseUnreachablePath();
    if (reason == 0) {
        reason = _validateSingleSourceDirectoryWithoutRecursiveError();
    }
    if (reason == 0) {
        reason = _validateSingleSourceDirectoryToNonDirectoryError();
    }
    if (reason == 0) {
        reason = _validateMultipleSourceNotToDirectoryError();
    }
    return reason;
}

// The paths the checks below look at, judged first by whether the session's user reaches them:
// looked at anyway, the checks would tell a directory from a file where the user may not search.
uint16_t KivdTransferSessionOperationHandler::_refuseUnreachablePath() const {
    try {
        if (initiator_) {
            if (sources_.empty()) {
                return 0;
            }
            std::unique_ptr<KivFile> file(_createSourceFile(sources_.front()));
            std::unique_ptr<KivFile> parent(KivdUtility::hasWildcards(file->getName()) ? file->createParent()
                                                                                       : nullptr);
            return unreachable((parent ? *parent : *file).getPath())
                       ? refuseDestination(REASON_FILE_ACCESS_DENIED_, sources_.front(), EACCES)
                       : 0;
        }
        return unreachable(_makeDestination()) ? refuseDestination(REASON_FILE_ACCESS_DENIED_, destination_, EACCES)
                                               : 0;
    } catch (const lr::LuzoException& e) {
        // A path that cannot be made is refused by the checks that follow.
        _logCheckFailure(e, __LINE__);
        return 0;
    }
}

bool KivdTransferSessionOperationHandler::_isEmptyFilesFromList() const {
    return initiator_ && !filesFrom_.empty() && sources_.empty() && pendingSource_.empty();
}

uint16_t KivdTransferSessionOperationHandler::_validateSingleSourceDirectoryWithoutRecursiveError() const {
    _LUZOLogDebug(CLAZZ, 0, __LINE__, "validate_single_src_dir_no_recursive check_A013_around_proper_cp_and_sync.");
    try {
        if (properCopySourceCount_ > 1 || isCopyInRecursive() || isUseRegularExpression() ||
            (givenPathIsDirectory_ && links_.dirsNoRecursive)) {
            _LUZOLogDebug(CLAZZ, 0, __LINE__, "validate_single_src_dir_no_recursive ok [proper_cp_and_sync, A013].");
            return 0;
        }
        bool directory = false;
        if (initiator_) {
            if (sources_.empty()) {
                _LUZOLogUnexpected(CLAZZ, 0, __LINE__, "No source is found.");
                return REASON_PROTO_ERROR_;
            }
            std::unique_ptr<KivFile> file(_createSourceFile(sources_.front()));
            directory = !KivdUtility::hasWildcards(file->getName()) &&
                        KivdtiSource::asDirectory(*file, syncEx_, isFollowSymbolicLink());
        } else {
            if (!givenPathIsSource_) {
                _LUZOLogUnexpected(CLAZZ, 0, __LINE__, "GivenPathInfoAsSource is false.");
                return REASON_PROTO_ERROR_;
            }
            directory = !hasWildcardName(givenPath_) && givenPathIsDirectory_;
        }
        // With directories taken without recursion a source directory is never omitted. The given
        // path above tells only of the client's own path: in a pull, the destination.
        if (directory && !links_.dirsNoRecursive) {
            return REASON_SOURCE_DIRECTORY_WITHOUT_RECURSION_;
        }
        _LUZOLogDebug(CLAZZ, 0, __LINE__, "validate_single_src_dir_no_recursive ok [proper_cp_and_sync, A013].");
        return 0;
    } catch (const lr::LuzoException& e) {
        _logCheckFailure(e, __LINE__);
        return REASON_INTERNAL_ERROR_;
    }
}

uint16_t KivdTransferSessionOperationHandler::_validateSingleSourceDirectoryToNonDirectoryError() const {
    static const char* const OK = "validate_single_src_dir_to_non_dir ok [proper_cp_and_sync, A011].";
    _LUZOLogDebug(CLAZZ, 0, __LINE__, "validate_single_src_dir_to_non_dir check_A011_around_proper_cp_and_sync.");
    try {
        if (initiator_) {
            if (givenPathIsSource_) {
                _LUZOLogUnexpected(CLAZZ, 0, __LINE__, "GivenPathInfoAsSource is true.");
                return REASON_PROTO_ERROR_;
            }
            if (!givenPathExists_ || givenPathIsDirectory_) {
                _LUZOLogDebug(CLAZZ, 0, __LINE__, "%s", OK);
                return 0;
            }
        } else {
            const KivFile destination(_makeDestination());
            if (!destination.exists(true) || destination.isDirectory(false)) {
                _LUZOLogDebug(CLAZZ, 0, __LINE__, "%s", OK);
                return 0;
            }
        }
        _LUZOLogDebug(CLAZZ, 0, __LINE__, "validate_single_src_dir_to_non_dir dest_exists_as_file checking_sources ...");
        if (properCopySourceCount_ >= 2) {
            _LUZOLogDebug(CLAZZ, 0, __LINE__, "%s", OK);
            return 0;
        }
        if (isUseRegularExpression()) {
            return REASON_SOURCE_DIRECTORY_TO_NON_DIRECTORY_;
        }
        _LUZOLogDebug(CLAZZ, 0, __LINE__,
                      "validate_single_src_dir_to_non_dir single_src_and_no_regex checking_first_src ...");
        std::string name;
        if (initiator_) {
            if (sources_.empty()) {
                _LUZOLogUnexpected(CLAZZ, 0, __LINE__, "No source is found.");
                return REASON_PROTO_ERROR_;
            }
            std::unique_ptr<KivFile> file(_createSourceFile(sources_.front()));
            if (file->isDirectory(false)) {
                return REASON_SOURCE_DIRECTORY_TO_NON_DIRECTORY_;
            }
            name = file->getName();
        } else {
            if (!givenPathIsSource_) {
                _LUZOLogUnexpected(CLAZZ, 0, __LINE__, "GivenPathInfoAsSource is false.");
                return REASON_PROTO_ERROR_;
            }
            if (givenPathIsDirectory_) {
                return REASON_SOURCE_DIRECTORY_TO_NON_DIRECTORY_;
            }
            name = KivFile(givenPath_).getName();
        }
        if (KivdUtility::hasWildcards(name)) {
            return REASON_SOURCE_DIRECTORY_TO_NON_DIRECTORY_;
        }
        _LUZOLogDebug(CLAZZ, 0, __LINE__, "%s", OK);
        return 0;
    } catch (const lr::LuzoException& e) {
        _logCheckFailure(e, __LINE__);
        return REASON_INTERNAL_ERROR_;
    }
}

void KivdTransferSessionOperationHandler::_destinationKind(bool& exists, bool& directory) const {
    if (initiator_) {
        exists = givenPathExists_;
        directory = givenPathIsDirectory_;
        return;
    }
    const KivFile destination(_makeDestination());
    exists = destination.exists(false);
    directory = exists && destination.isDirectory(false);
}

uint16_t KivdTransferSessionOperationHandler::_validateMultipleSourceNotToDirectoryError() const {
    static const char* const OK = "validate_multi_src_not_to_dir ok [proper_cp_and_sync, A012].";
    _LUZOLogDebug(CLAZZ, 0, __LINE__, "validate_multi_src_not_to_dir check_A012_around_proper_cp_and_sync.");
    try {
        if (properCopySourceCount_ >= 2 && syncEx_) {
            // A missing destination is made a directory for them, but a file there cannot hold
            // them: refused here, not failed as an unexplained error at the first entry. The
            // sending side knows the destination from what the client said of its given path.
            bool exists = false;
            bool directory = false;
            if (!(initiator_ && givenPathIsSource_)) {
                _destinationKind(exists, directory);
            }
            if (exists && !directory) {
                return REASON_MULTIPLE_SOURCES_NOT_TO_DIRECTORY_;
            }
        }
        if (properCopySourceCount_ < 2 || copyMode_ == 4 || overwriteMode_ == 4 || syncEx_) {
            _LUZOLogDebug(CLAZZ, 0, __LINE__, "%s", OK);
            return 0;
        }
        if (initiator_ && givenPathIsSource_) {
            _LUZOLogUnexpected(CLAZZ, 0, __LINE__, "GivenPathInfoAsSource is true.");
            return REASON_PROTO_ERROR_;
        }
        bool exists = false;
        bool directory = false;
        _destinationKind(exists, directory);
        if (!exists || !directory) {
            return REASON_MULTIPLE_SOURCES_NOT_TO_DIRECTORY_;
        }
        _LUZOLogDebug(CLAZZ, 0, __LINE__, "%s", OK);
        return 0;
    } catch (const lr::LuzoException& e) {
        _logCheckFailure(e, __LINE__);
        return REASON_INTERNAL_ERROR_;
    }
}

// ---- the exchange as a whole

bool KivdTransferSessionOperationHandler::_validateExchange() const {
    if (copyMode_ == 3 || (syncEx_ && cmp_.useChecksum) || isVerifyPayload()) {
        const std::string name = ::_kiv::driver::_session::KivdSessionNegotiationIntercepter::
            toMessageDigestAlgorithmOnPresentation(_sessionProperties()->getMessageDigestAlgorithm());
        if (::strcasecmp(name.c_str(), "NONE") == 0) {
            _LUZOLogInfo(CLAZZ, 0, __LINE__,
                         "Using a payload validation, a copy mode of DIFF_STRICT or a sync-mode with using checksum, "
                         "but no digest algorithm was negotiated to use calculating digests.");
            return false;
        }
    }
    if (!pathsGiven_) {
        _LUZOLogInfo(CLAZZ, 0, __LINE__, "No available path was set for transfer.");
        return false;
    }
    return true;
}

}  // namespace _kiv::driver::transfer::session
