// List files named by the transfer options: a merge file (rule lines, exclude patterns or
// include patterns) and a files-from list, each read from the input written to a file of its
// own (never "-": the readers would close standard input). Refusals are exceptions of the
// runtime; anything else that leaves is a fault.

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "foundation/rt/exceptions.h"
#include "transfer/kivd_transfer_file_filter.h"
#include "transfer/kivd_transfer_file_filter_merge_file.h"
#include "transfer/session/kivd_transfer_files_from_file.h"

using _kiv::driver::transfer::filter::KivdTransferFileFilter;
using _kiv::driver::transfer::filter::KivdTransferFileFilterMergeFile;
using _kiv::driver::transfer::session::KivdTransferFilesFromFile;
namespace lr = luzo::_rt;

namespace {

// One file for the process, removed when it ends.
struct InputFile {
    std::string path;
    InputFile() {
        char name[] = "/tmp/kiv_fuzz_filter_list_files.XXXXXX";
        const int fd = mkstemp(name);
        if (fd < 0) std::abort();
        close(fd);
        path = name;
    }
    ~InputFile() { unlink(path.c_str()); }
    void write(const uint8_t* data, size_t size) const {
        FILE* file = std::fopen(path.c_str(), "wb");
        if (file == nullptr) std::abort();
        if (size != 0 && std::fwrite(data, 1, size, file) != size) std::abort();
        std::fclose(file);
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const InputFile file;
    file.write(data, size);

    for (const unsigned char kind : {static_cast<unsigned char>(0), KivdTransferFileFilterMergeFile::KIND_EXCLUDE_PATTERNS_,
                                     KivdTransferFileFilterMergeFile::KIND_INCLUDE_PATTERNS_}) {
        try {
            std::unique_ptr<KivdTransferFileFilterMergeFile> reader(
                KivdTransferFileFilterMergeFile::createInstance(file.path, kind));
            while (reader->hasNextFileFilter()) {
                const std::string line = reader->getNextFileFilter();
                if (line.empty()) __builtin_trap();  // empty lines are skipped
                // What the reader hands out is a rule line in normal form.
                try {
                    if (KivdTransferFileFilter::normalize(line, false, false) != line) __builtin_trap();
                } catch (const lr::LuzoException&) {
                    __builtin_trap();
                }
            }
        } catch (const lr::LuzoException&) {
        }
    }

    try {
        std::unique_ptr<KivdTransferFilesFromFile> reader(KivdTransferFilesFromFile::createInstance(file.path));
        while (reader->hasNextPath()) {
            reader->getNextPath();
        }
    } catch (const lr::LuzoException&) {
    }
    return 0;
}
