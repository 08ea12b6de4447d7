/*
 * Reads a list file line by line and hands out each non-empty line as a rule in normal form.
 * Looking ahead and taking share one buffered line: hasNextFileFilter fills it and
 * getNextFileFilter empties it, so repeated look-aheads lose nothing.
 */
#include "transfer/kivd_transfer_file_filter_merge_file.h"

#include <new>

#include "foundation/log/luzo_log.h"
#include "foundation/rt/exceptions.h"
#include "transfer/kivd_transfer_file_filter.h"

namespace _kiv::driver::transfer::filter {

KivdTransferFileFilterMergeFile* KivdTransferFileFilterMergeFile::createInstance(const std::string& path,
                                                                                 unsigned char kind) {
    auto* file = new (std::nothrow) KivdTransferFileFilterMergeFile(path, kind);
    if (file == nullptr) {
        throw ::luzo::_rt::LuzoStdException(CLAZZ, __LINE__, std::bad_alloc());
    }
    return file;
}

KivdTransferFileFilterMergeFile::KivdTransferFileFilterMergeFile(const std::string& path, unsigned char kind)
    : kind_(kind), reader_(std::make_unique<::_kiv::driver::transfer::KivdTransferListFileReader>(path, CLAZZ)) {}

::_kiv::_rt::KivFile* KivdTransferFileFilterMergeFile::createClone() const {
    _LUZOLogUnexpected(CLAZZ, 0, __LINE__, "Internal error.");
    throw ::luzo::_rt::LuzoRuntimeException(CLAZZ, __LINE__);
}

bool KivdTransferFileFilterMergeFile::hasNextFileFilter() const {
    std::string line;
    // A line already buffered ends the loop before anything is read. When normalize throws, next_
    // is still empty and the refused line is already consumed, so a further call goes on with the
    // line after it.
    while (next_.empty() && reader_->readLine(line)) {
        if (line.empty()) {
            continue;
        }
        next_ = KivdTransferFileFilter::normalize(line, kind_ == KIND_EXCLUDE_PATTERNS_,
                                                  kind_ == KIND_INCLUDE_PATTERNS_);
    }
    return !next_.empty();
}

std::string KivdTransferFileFilterMergeFile::getNextFileFilter() const {
    if (!hasNextFileFilter()) {
        throw ::luzo::_rt::LuzoIllegalStateException(CLAZZ, __LINE__);
    }
    std::string line;
    // Swapping leaves next_ empty, which lets the next look-ahead read on.
    line.swap(next_);
    return line;
}

}  // namespace _kiv::driver::transfer::filter
