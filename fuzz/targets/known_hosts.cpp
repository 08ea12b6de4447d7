// known_hosts files: each line as an entry, and the file reader over the whole input written to
// a file of its own.

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "foundation/rt/exceptions.h"
#include "security/kivs_known_hosts.h"

using _kiv::security::KivsKnownHost;
using _kiv::security::KivsKnownHostsFile;
namespace lr = luzo::_rt;

namespace {

// One file for the process, removed when it ends.
struct InputFile {
    std::string path;
    // mkstemp fills in the six X characters in place, so the template has to be a writable array,
    // and it creates the file as well. Only the name is kept, because write() reopens the file by
    // path.
    InputFile() {
        char name[] = "/tmp/kiv_fuzz_known_hosts.XXXXXX";
        const int fd = mkstemp(name);
        if (fd < 0) std::abort();
        close(fd);
        path = name;
    }
    ~InputFile() { unlink(path.c_str()); }
    void write(const uint8_t* data, size_t size) const {
        // Mode "wb" truncates, so nothing of a longer previous input remains, and an empty input
        // leaves an empty file.
        FILE* file = std::fopen(path.c_str(), "wb");
        if (file == nullptr) std::abort();
        if (size != 0 && std::fwrite(data, 1, size, file) != size) std::abort();
        std::fclose(file);
    }
};

// The getters' results are dropped; the one property checked is that an entry equals itself.
void describe(const KivsKnownHost& entry) {
    entry.getDescription();
    entry.isComment();
    entry.getHostname();
    entry.getPublicKeyType();
    entry.getPublicKeyAsBase64();
    if (!entry.equals(entry)) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    size_t start = 0;
    // The bound is inclusive so that the text after the last newline is tried even when empty:
    // "a\n" gives "a" and then "", and an empty input gives one empty line.
    while (start <= text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        const std::string line = text.substr(start, end - start);
        try {
            // Passing c_str() cuts the line at its first NUL, whereas the file reader below gets
            // every byte.
            std::unique_ptr<KivsKnownHost> entry(KivsKnownHost::createByLoad(line.c_str()));
            if (entry) describe(*entry);
        } catch (const lr::LuzoException&) {
        }
        start = end + 1;
    }

    static const InputFile file;
    file.write(data, size);
    // One try covers the whole loop, so a refused entry ends the reading of the file, unlike the
    // line loop above, which goes on.
    try {
        std::unique_ptr<KivsKnownHostsFile> reader(KivsKnownHostsFile::createInstance(file.path));
        while (reader->hasNextHost()) {
            std::unique_ptr<KivsKnownHost> entry(reader->createNextHost());
            if (!entry) __builtin_trap();  // a pending entry is handed out
            describe(*entry);
        }
    } catch (const lr::LuzoException&) {
    }
    return 0;
}
