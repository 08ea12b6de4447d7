#pragma once

#include <memory>
#include <string>

#include "runtime/kiv_file.h"
#include "transfer/kivd_transfer_list_file_reader.h"

namespace _kiv::driver::transfer::filter {

// Hands out the rule lines of a list file ("-" for standard input) one at a time, each in
// normal form. Kind 3: the lines are exclude patterns; 4: include patterns; any other kind:
// rule lines. Empty lines are skipped; there is no comment syntax and nothing is trimmed.
class KivdTransferFileFilterMergeFile : public ::_kiv::_rt::KivFile {
public:
    static constexpr const char* CLAZZ = "_kiv::driver::transfer::filter::KivdTransferFileFilterMergeFile";

    static constexpr unsigned char KIND_EXCLUDE_PATTERNS_ = 3;
    static constexpr unsigned char KIND_INCLUDE_PATTERNS_ = 4;

    // A new reader the caller deletes; LuzoFileNotFoundException when the list cannot be opened.
    static KivdTransferFileFilterMergeFile* createInstance(const std::string& path, unsigned char kind);

    KivdTransferFileFilterMergeFile(const std::string& path, unsigned char kind);
    ~KivdTransferFileFilterMergeFile() override = default;

    // Not supported: LuzoRuntimeException.
    ::_kiv::_rt::KivFile* createClone() const override;

    // Reads ahead to the next non-empty line; normalizing failures pass through.
    virtual bool hasNextFileFilter() const;
    // The next rule line; without one an illegal state.
    virtual std::string getNextFileFilter() const;

    unsigned char getKind() const { return kind_; }

private:
    unsigned char kind_;
    std::unique_ptr<::_kiv::driver::transfer::KivdTransferListFileReader> reader_;
    mutable std::string next_;
};

}  // namespace _kiv::driver::transfer::filter
