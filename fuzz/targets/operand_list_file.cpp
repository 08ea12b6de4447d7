// Operand list files: every line one source operand, read from the input written to a file of
// its own, under each combination of the bare-host and user-name rules. Refusals are exceptions
// of the runtime; anything else that leaves is a fault.

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "cli/common/kiv_cli_unicast_path_list.h"
#include "foundation/rt/exceptions.h"

using _kiv::_cli::_common::KivUnicastPathList;
using _kiv::_cli::_common::TargetFilePath;
namespace lr = luzo::_rt;

namespace {

// One file for the process, removed when it ends.
struct InputFile {
    std::string path;
    InputFile() {
        char name[] = "/tmp/kiv_fuzz_operand_list_file.XXXXXX";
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

    for (unsigned rules = 0; rules < 8; ++rules) {
        const bool bareHostAllowed = (rules & 1) != 0;
        const bool userNameAllowed = (rules & 2) != 0;
        const bool noUserNameAfterFirst = (rules & 4) != 0;
        try {
            std::unique_ptr<KivUnicastPathList> list(KivUnicastPathList::createByLoadFromPath(
                file.path, 22, bareHostAllowed, userNameAllowed, noUserNameAfterFirst));
            // Every line is one operand at most.
            size_t lines = 1;
            for (size_t i = 0; i < size; ++i) lines += data[i] == '\n';
            if (list->getNumberOfTargetFilePaths() > lines) __builtin_trap();
            if (list->hasFirstTargetFilePath() != (list->getNumberOfTargetFilePaths() != 0)) __builtin_trap();
            // All entries go to one server: they are remote exactly when the first one is.
            const bool remote = list->hasFirstTargetFilePath() && list->getFirstTargetFilePath()->isRemote();
            size_t seen = 0;
            for (list->resetTargetFilePathIterator(); list->hasNextTargetFilePath(); ++seen) {
                const TargetFilePath* entry = list->nextTargetFilePath();
                if (entry == nullptr) __builtin_trap();
                if (entry->isRemote() != remote) __builtin_trap();
            }
            if (seen != list->getNumberOfTargetFilePaths()) __builtin_trap();
        } catch (const lr::LuzoException&) {
        }
    }
    return 0;
}
