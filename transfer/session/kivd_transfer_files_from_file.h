#pragma once

#include <memory>
#include <string>

#include "runtime/kiv_file.h"
#include "transfer/kivd_transfer_list_file_reader.h"

namespace _kiv::driver::transfer::session {

// Reads the files-from list, one source path per line, from a file or from standard input
// ("-"). Empty lines are skipped and one leading "/" of a path is removed; nothing else is
// interpreted: no comments, no trimming, no quoting.
class KivdTransferFilesFromFile : public ::_kiv::_rt::KivFile {
public:
    static constexpr const char* CLAZZ = "_kiv::driver::transfer::session::KivdTransferFilesFromFile";

    // A new reader the caller deletes; LuzoFileNotFoundException when the list cannot be opened.
    static KivdTransferFilesFromFile* createInstance(const std::string& listPath);
    // A reader of a list already opened, which it owns from here on; listPath only names it.
    static KivdTransferFilesFromFile* createInstance(int descriptor, const std::string& listPath);

    // True when the list lives on the peer: the name begins with ":".
    static bool isRemotePath(const std::string& listPath);
    // The name without its leading ":".
    static std::string getPathPart(const std::string& listPath);

    explicit KivdTransferFilesFromFile(const std::string& listPath);
    KivdTransferFilesFromFile(int descriptor, const std::string& listPath);
    ~KivdTransferFilesFromFile() override = default;

    // Not supported: LuzoRuntimeException.
    ::_kiv::_rt::KivFile* createClone() const override;

    virtual bool hasNextPath() const;
    // The next path; without one an illegal state.
    virtual std::string getNextPath() const;

private:
    static std::string _normalize(const std::string& line);

    std::unique_ptr<::_kiv::driver::transfer::KivdTransferListFileReader> reader_;
    mutable std::string next_;
};

}  // namespace _kiv::driver::transfer::session
