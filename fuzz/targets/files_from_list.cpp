// The files-from list a transfer reads its sources from (a local file, or the file the client
// names on the serving side): the input as the list file, its paths read to the end. Each path
// must be one line's text: not empty, without a line end or NUL byte, and no more paths than
// lines.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "foundation/rt/exceptions.h"
#include "fuzz/kiv_fuzz_options.h"
#include "transfer/session/kivd_transfer_files_from_file.h"

using _kiv::driver::transfer::session::KivdTransferFilesFromFile;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const kiv_fuzz::InputFiles files("kiv_fuzz_files_from", {"list"});
    static const std::string path = files.path("list");
    kiv_fuzz::InputFiles::write(path, data, size);
    size_t lines = 1;
    for (size_t i = 0; i < size; ++i) {
        lines += data[i] == '\n' || data[i] == '\r' || data[i] == '\0' ? 1 : 0;
    }
    std::unique_ptr<KivdTransferFilesFromFile> list(KivdTransferFilesFromFile::createInstance(path));
    size_t paths = 0;
    while (list->hasNextPath()) {
        const std::string path = list->getNextPath();
        if (path.empty() || path.find_first_of(std::string("\r\n\0", 3)) != std::string::npos) __builtin_trap();
        if (++paths > lines) __builtin_trap();
    }
    try {
        list->getNextPath();
        __builtin_trap();  // past the end is an illegal state
    } catch (const luzo::_rt::LuzoIllegalStateException&) {
    }
    return 0;
}
