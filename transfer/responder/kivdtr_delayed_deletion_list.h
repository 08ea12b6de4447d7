#pragma once

#include <atomic>
#include <cstdio>
#include <memory>
#include <mutex>
#include <string>

#include "foundation/rt/reasons.h"
#include "runtime/kiv_file.h"

namespace _kiv::driver {
class KivdManager;
}  // namespace _kiv::driver

namespace _kiv::driver::transfer::responder {

class KivdtrSyncFile;

// The delayed deletion list of the delete-delay mode: the sync deleter writes the entries to
// delete into ".sync.delayed_delete.<pid>" in the given directory (".<pid>.1" and so on while
// another list of the process, another session's, holds that name), switches the list to reading
// once every other module has finished, reads them back one by one to delete them, and closes
// the list, which removes its file. A list that was never read to its end stays on disk. On a
// serving side the directory is opened beneath the document areas: one that leads out of them
// (a link the login put there) cannot hold the list.
class KivdrTransferDelayedDeleteFiles {
public:
    static constexpr const char* CLAZZ = "_kiv::driver::transfer::responder::KivdrTransferDelayedDeleteFiles";
    static constexpr const char* FILE_NAME_PREFIX_ = ".sync.delayed_delete.";
    static constexpr uint16_t REASON_SETUP_FAILED_ = ::_kiv::reason::SETUP_FAILURE;

    // Creates the directory (with its parents) when the manager's access rules allow it, then
    // the list file; KivdException 0xBFFB or LuzoFileNotFoundException on failure.
    static KivdrTransferDelayedDeleteFiles* createInstance(const std::string& directory,
                                                           ::_kiv::driver::KivdManager& manager);
    // As createInstance, but a directory that is not given or cannot hold the list (a home that
    // does not exist or is not writable) gives way to a private directory of its own under the
    // temporary directory, removed with the list. A refusal by the access rules still fails.
    static KivdrTransferDelayedDeleteFiles* createInstanceOrPrivate(const std::string& directory,
                                                                    ::_kiv::driver::KivdManager& manager);
    KivdrTransferDelayedDeleteFiles(const KivdrTransferDelayedDeleteFiles&) = delete;
    KivdrTransferDelayedDeleteFiles& operator=(const KivdrTransferDelayedDeleteFiles&) = delete;
    virtual ~KivdrTransferDelayedDeleteFiles();

    // Appends the entry's record; LuzoIllegalStateException once importing or closed. Answers
    // of several threads append at once: each record is written whole.
    void _export(const KivdtrSyncFile* entry);
    // As _export, but false instead of the exception once the list is read or closed.
    bool exportUnlessReading(const KivdtrSyncFile* entry);
    // Ends the writing and opens the list for reading; LuzoFileNotFoundException when it cannot.
    void fixExport();
    // The next entry, the caller's, or null at the end; LuzoIllegalStateException once closed.
    KivdtrSyncFile* createByImport();
    // Closes the stream and removes the list file.
    void close();
    bool isImporting() const { return importing_.load(); }
    bool isClosed() const { return closed_.load(); }
    std::string getPath() const;

private:
    explicit KivdrTransferDelayedDeleteFiles(const std::string& directory);
    // LuzoStdException when memory runs out.
    static std::unique_ptr<KivdrTransferDelayedDeleteFiles> _allocate(const std::string& directory);
    void _setup(::_kiv::driver::KivdManager& manager);
    // False when the directory is missing and cannot be made; KivdException when the access
    // rules refuse to make it.
    bool _makeDirectory(::_kiv::driver::KivdManager& manager);
    void _open();
    static KivdrTransferDelayedDeleteFiles* _createPrivate();
    // The list file in the opened directory, never through a link; null with errno.
    FILE* _openList(int flags, const char* mode) const;
    void _closeDirectory();
    // False when the last buffered records could not be written.
    bool _closeStream();
    // Gives the list's name back to the process.
    void _releaseName();

    std::string directory_;
    // The directory, opened once: the list is made, read and removed in it, not by its path again.
    int directoryFd_ = -1;
    std::unique_ptr<::_kiv::_rt::KivFile> listFile_;
    std::string listName_;
    FILE* stream_ = nullptr;
    bool ownsDirectory_ = false;
    // Held for each record written or read, and for the switches between writing, reading and
    // closed.
    std::mutex mutex_;
    std::atomic<bool> importing_{false};
    std::atomic<bool> closed_{false};
};

}  // namespace _kiv::driver::transfer::responder
