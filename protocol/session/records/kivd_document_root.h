#pragma once

#include <sys/types.h>

#include <cstdint>
#include <list>
#include <memory>
#include <string>
#include <vector>

#include "protocol/session/records/kivd_file.h"
#include "runtime/kiv_file.h"
#include "runtime/kiv_inter_process.h"

namespace _kiv::driver {

// One answer's reason, and the two resolved forms of the asked file's path, kept while the
// areas are asked in turn. One context serves one file for one question.
class KivdDocumentRootAcquisitionContext {
public:
    static constexpr const char* CLAZZ = "_kiv::driver::KivdDocumentRootAcquisitionContext";

    virtual ~KivdDocumentRootAcquisitionContext() = default;

    int32_t getReason() const noexcept { return reason_; }
    void setReason(int32_t reason) noexcept { reason_ = reason; }
    bool hasReason(int32_t reason) const noexcept { return reason_ == reason; }
    // Resolved on first use and kept. The canonical form follows every link, also a dangling one
    // to its target; where names do not exist it is the nearest existing parent, resolved, and
    // the names that follow. It is empty when the path cannot be resolved (a loop of links, a
    // directory that may not be searched), so that no area includes it.
    const std::string& getCanonicalPath(const ::_kiv::_rt::KivFile& file);
    const std::string& getNormalizedPath(const ::_kiv::_rt::KivFile& file);
    // An area root's canonical form, as a walk of the root alone gives it. Where the root's names
    // begin the file's path it comes from the file's own walk, so the root is looked up afresh
    // for every file (a root replaced by a link counts at once) without a second walk.
    std::string getCanonicalRoot(const ::_kiv::_rt::KivFile& file, const std::string& root);
    // Where the canonical form could not be resolved because the system refused a name in a
    // directory (it may not be searched, or the name or path is too long): that directory,
    // resolved; empty otherwise, and before getCanonicalPath.
    const std::string& getStoppedDirectory() const noexcept { return stopped_; }

private:
    int32_t reason_ = 0;
    bool canonicalKnown_ = false;
    bool normalizedKnown_ = false;
    std::string canonical_;
    std::string normalized_;
    std::string stopped_;
    // The names of the file's absolute path, and the resolved form of each run of its first names.
    std::vector<std::string> names_;
    std::vector<std::string> prefixes_;
};

// A document area: a directory tree, or specific files in one directory, with access rights;
// a reject area takes the paths it includes in order to refuse them. No link leads out of an
// area or around a reject area: a permitting area takes a file only when its canonical form
// also lies under the area's canonical form, and a reject area takes a file when either form
// lies in it.
class KivdDocumentRoot : public KivdFile, public ::_kiv::ipc::KivInterProcessSharedData {
public:
    static constexpr const char* CLAZZ = "_kiv::driver::KivdDocumentRoot";

    // The access asked.
    enum DOC_ACC : int32_t { DOC_ACC_NONE = 0, DOC_ACC_READ = 1, DOC_ACC_WRITE = 2, DOC_ACC_OVERWRITE = 3,
                             DOC_ACC_DELETE = 4 };
    // How a file's path is matched.
    enum DOC_PRSLV : int32_t { DOC_PRSLV_NONE = 0, DOC_PRSLV_CANONICAL = 1, DOC_PRSLV_NORMALIZED = 2,
                               DOC_PRSLV_CANONICAL_OR_NORMALIZED = 3, DOC_PRSLV_CANONICAL_AND_NORMALIZED = 4 };
    // Why a file was refused.
    enum DOC_RJT_REASON : int32_t { DOC_RJT_REASON_NONE = 0, DOC_RJT_REASON_NOT_INCLUDED = 1,
                                    DOC_RJT_REASON_ACCESS_DENIED = 2, DOC_RJT_REASON_REJECTED = 3 };

    // A new area the caller owns. Path resolution 0 and a relative path raise LuzoIllegalArgumentException.
    static KivdDocumentRoot* createInstance(const std::string& name, bool reject, const std::string& path,
                                            int32_t pathResolve, bool homeIsolation);
    static std::string pathResolveToString(int32_t pathResolve);

    KivdDocumentRoot(const KivdDocumentRoot&) = delete;
    KivdDocumentRoot& operator=(const KivdDocumentRoot&) = delete;
    ~KivdDocumentRoot() override;

    KivdDocumentRoot* createClone() const override;

    // Never handed to another process: both raise KivInterProcessException.
    void exportViaIPCIOFilter(::_kiv::ipc::KivInterProcessIOFilter* filter) override;
    void importViaIPCIOFilter(::_kiv::ipc::KivInterProcessIOFilter* filter) override;
    virtual bool getDeny() const { return reject_; }
    virtual bool equalsAsAccess(KivdDocumentRoot& other) const;
    virtual void setAccesses(bool read, bool write, bool overwrite, bool deletion);
    virtual void setNoChildDirectory(bool noChildDirectory) { noChildDirectory_ = noChildDirectory; }
    virtual bool getNoChildDirectory() const { return noChildDirectory_; }
    virtual bool addSpecificFile(const std::string& name);
    virtual void clearSpecificFiles() { specificFiles_.clear(); }
    virtual bool hasSpecificFiles() const { return !specificFiles_.empty(); }
    virtual void setupHomeIsolation(const std::string& home);
    virtual bool acquire(KivdDocumentRootAcquisitionContext& context, const ::_kiv::_rt::KivFile& file,
                         int32_t access, bool referent, bool& rejected);
    virtual bool acquire(KivdDocumentRootAcquisitionContext& context, const ::_kiv::_rt::KivFile& file,
                         bool referent, bool& rejected);
    virtual bool acquireAsSpecificFiles(KivdDocumentRootAcquisitionContext& context,
                                        const ::_kiv::_rt::KivFile& file, int32_t access, bool referent,
                                        bool& rejected);
    virtual bool acquireAsSpecificFiles(KivdDocumentRootAcquisitionContext& context,
                                        const ::_kiv::_rt::KivFile& file, bool referent, bool& rejected);

    // The configured name; getName stays the file object's.
    const std::string& getDocumentRootName() const noexcept { return name_; }
    const std::string& getRootPath() const noexcept { return rootPath_; }
    int32_t getPathResolve() const noexcept { return pathResolve_; }
    bool getHomeIsolation() const noexcept { return homeIsolation_; }
    std::string toString() const;

private:
    KivdDocumentRoot(const std::string& name, bool reject, const std::string& path, int32_t pathResolve,
                     bool homeIsolation);
    explicit KivdDocumentRoot(const KivdDocumentRoot* other);

    bool _acquire(KivdDocumentRootAcquisitionContext& context, const ::_kiv::_rt::KivFile& file, int32_t access,
                  bool referent, bool specificMode, bool& rejected);
    bool _acquire(KivdDocumentRootAcquisitionContext& context, const ::_kiv::_rt::KivFile& file, bool referent,
                  bool specificMode, bool& rejected);
    bool _includedByResolution(KivdDocumentRootAcquisitionContext& context, const ::_kiv::_rt::KivFile& file,
                               bool specificMode);
    bool _includedByForms(KivdDocumentRootAcquisitionContext& context, const ::_kiv::_rt::KivFile& file,
                          bool specificMode);
    bool _includedIn(KivdDocumentRootAcquisitionContext& context, const ::_kiv::_rt::KivFile& file, bool canonical,
                     bool specificMode);
    bool _checkAccessRights(int32_t access) const;
    bool _includedInAsNormalizedPath(const std::string& path, bool specificMode) const;
    bool _includedInAsNormalizedPath(const std::string& root, const std::string& path, bool specificMode) const;

    std::string name_;
    bool reject_ = false;
    std::string rootPath_;
    int32_t pathResolve_ = 0;
    std::string pathResolveText_;
    bool homeIsolation_ = false;
    bool read_ = false;
    bool write_ = false;
    bool overwrite_ = false;
    bool delete_ = false;
    bool noChildDirectory_ = false;
    std::vector<std::string> specificFiles_;
};

// The ordered areas of one session; each is owned. An empty list lets everything pass.
class KivdDocumentRoots : public ::_kiv::ipc::KivInterProcessSharedData {
public:
    static constexpr const char* CLAZZ = "_kiv::driver::KivdDocumentRoots";

    KivdDocumentRoots() = default;
    KivdDocumentRoots(const KivdDocumentRoots& other);
    KivdDocumentRoots& operator=(const KivdDocumentRoots& other);
    ~KivdDocumentRoots() override;

    void exportViaIPCIOFilter(::_kiv::ipc::KivInterProcessIOFilter* filter) override;
    void importViaIPCIOFilter(::_kiv::ipc::KivInterProcessIOFilter* filter) override;
    virtual bool empty() const { return roots_.empty(); }
    virtual size_t size() const { return roots_.size(); }
    virtual void clear() { roots_.clear(); }
    // Appends a clone; the caller keeps its own object.
    virtual void addDocumentRoot(KivdDocumentRoot& root);
    virtual void setupHomeIsolation(const std::string& home);
    virtual bool hasNoChildDirectoryToAcquire() const;
    virtual bool acquire(const ::_kiv::_rt::KivFile& file, int32_t access, bool referent, int32_t& reason);
    virtual bool acquire(const ::_kiv::_rt::KivFile& file, bool referent, const ::_kiv::_rt::KivFile& file2,
                         bool referent2, int32_t& reason);
    virtual bool hasSpecificFilesToAcquire() const;
    virtual bool hasMultipleSpecificFilesToAcquire() const;
    virtual void queryPathsToAcquireAsSpecificFiles(std::list<std::string>& paths) const;
    virtual bool acquireAsSpecificFiles(const ::_kiv::_rt::KivFile& file, int32_t access, bool referent,
                                        int32_t& reason);
    virtual bool acquireAsSpecificFiles(const ::_kiv::_rt::KivFile& file, bool referent,
                                        const ::_kiv::_rt::KivFile& file2, bool referent2, int32_t& reason);

    // Opens an absolute path for a serving operation through a descriptor of the first permitting
    // area that takes it: from the area's root one name at a time, no link followed by the system;
    // each link is read and followed only while what it leads to stays in that area, and never
    // into a reject area; a ".." is taken against the directory reached, as the system takes it
    // (after a link, against the parent of the link's target). So a directory swapped for a link
    // after the area check reaches nothing outside. flags are open(2)'s for the last name. With no
    // area, an ordinary open. -1 with errno: EXDEV when no area takes the path or a link leads out
    // of it, EACCES for a reject area, ELOOP for too many links, else openat's.
    int openBeneath(const std::string& path, int flags, mode_t mode = 0) const;
    // A directory opened as openBeneath does, for listing, or for search alone when the user may
    // pass through it and write in it but not list it.
    int openDirectoryBeneath(const std::string& path) const;
    // The parent directory of path opened as openBeneath does, and path's last name. An area's
    // root itself has its parent opened as configured (it is the area's own, not a client's).
    // A path whose last name is "." or ".." names the directory reached there: that directory is
    // opened, and the name is ".".
    int openParentBeneath(const std::string& path, std::string& name) const;
    // rename(2), link(2) (the existing name itself, a link not followed) and symlink(2) of a
    // serving operation, each name's parent opened as openParentBeneath opens it; a new link is
    // given the owners when owners is set, as far as they can be. False with errno.
    bool renameBeneath(const std::string& from, const std::string& to) const;
    bool linkBeneath(const std::string& existing, const std::string& link) const;
    bool symlinkBeneath(const std::string& target, const std::string& link, bool owners = false, uid_t uid = 0,
                        gid_t gid = 0) const;

    // The area at an index, for readers that list the areas; null past the end.
    const KivdDocumentRoot* get(size_t index) const { return index < roots_.size() ? roots_[index].get() : nullptr; }

private:
    bool _acquire(const ::_kiv::_rt::KivFile& file, int32_t access, bool referent, bool specificMode,
                  int32_t& reason);
    // The first permitting area that takes the absolute path, and the path's part below its root.
    const KivdDocumentRoot* _areaOf(const std::string& path, std::string& relative) const;
    bool _inRejectArea(const std::string& path) const;
    // call(first's parent, first's name, second's parent, second's name), both parents opened beneath.
    template <class Call>
    bool _atParentsBeneath(const std::string& first, const std::string& second, Call call) const;
    bool _acquire(const ::_kiv::_rt::KivFile& file, bool referent, const ::_kiv::_rt::KivFile& file2,
                  bool referent2, bool specificMode, int32_t& reason);

    std::vector<std::unique_ptr<KivdDocumentRoot>> roots_;
};

}  // namespace _kiv::driver
