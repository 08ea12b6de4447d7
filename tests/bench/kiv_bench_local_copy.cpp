// Local copy benchmark: one copy of a source tree to a destination through the local loop-back
// in-point, both halves in this process, with the settings `kivsync -a` gives. Prints the
// elapsed time, the bytes of the regular files in the source tree and the rate. scripts/bench
// runs it next to `cp -a` (and `rsync -a`) on the same tree. Not a test: ctest never runs it.

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <filesystem>
#include <memory>
#include <string>

#include "foundation/log/luzo_output_log.h"
#include "node/kivn_initiator_transfer_properties.h"
#include "node/kivn_point.h"
#include "runtime/kiv_system.h"
#include "testing/kivn_archive_settings.h"
#include "testing/kivn_library_defaults.h"
#include "transfer/point/kivn_transfer_factory.h"

namespace {

void usage(const char* program) {
    std::fprintf(stderr,
                 "usage: %s SOURCE DESTINATION [--records FILE]\n"
                 "  copies the content of the directory SOURCE into DESTINATION (made when missing);\n"
                 "  --records: the output record file (default: DESTINATION.kiv.out beside it)\n",
                 program);
}

// The bytes of the regular files below the directory, links not followed.
unsigned long long treeBytes(const std::string& root, unsigned long long& files) {
    unsigned long long bytes = 0;
    files = 0;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
        if (entry.is_regular_file() && !entry.is_symlink()) {
            bytes += entry.file_size();
            ++files;
        }
    }
    return bytes;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        usage(argv[0]);
        return 2;
    }
    std::string source = argv[1];
    const std::string destination = argv[2];
    std::string records = destination + ".kiv.out";
    for (int i = 3; i < argc; ++i) {
        if (std::strcmp(argv[i], "--records") == 0 && i + 1 < argc) {
            records = argv[++i];
        } else {
            usage(argv[0]);
            return 2;
        }
    }
    if (!std::filesystem::is_directory(source)) {
        std::fprintf(stderr, "%s: not a directory: %s\n", argv[0], source.c_str());
        return 2;
    }
    unsigned long long files = 0;
    const unsigned long long bytes = treeBytes(source, files);
    // A trailing separator: the directory's content, as `cp -a SOURCE/. DESTINATION` copies it.
    if (source.back() != '/') {
        source += '/';
    }

    ::_kiv::_rt::KivSystem::init();
    ::_kiv::_rt::KivSystem::setup(4, 0, false, 16384, 16384);
    ::_kiv::_rt::KivSystem::setHostEncoding("UTF8");
    LUZOLogHandler* recordHandler = LUZOLogHandlerCreate(records.c_str(), nullptr, 0, 1, 0, 0);

    int status = 0;
    try {
        ::_kiv::node::KivnInitiatorTransferProperties node;
        node.addSource(source);
        node.setDestination(destination);
        node.addCharacterTransferEncoding("UTF8");
        node.addCryptMethod("PLAIN");
        node.setTransportTimeout(60);
        node.setRunTimeLimitation(-1);
        node.setOutputLogHandler(recordHandler);
        // The library's defaults, which its front ends pass on.
        kiv_testing::kivnLibraryBlockDefaults(node);
        node.setSyncExMinimumFileSize(-1);
        node.setSyncExMaximumFileSize(-1);
        kiv_testing::kivnArchiveSettings(node);

        std::unique_ptr<::_kiv::node::KivnPoint> point(::_kiv::node::KivnTransferFactory::build(node, nullptr, nullptr));
        const auto started = std::chrono::steady_clock::now();
        point->execute();
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
        const unsigned exitCode = point->getExitCode();
        point->shutdown();
        point.reset();
        const double rate = seconds > 0 ? static_cast<double>(bytes) / (1024.0 * 1024.0) / seconds : 0.0;
        std::printf("elapsed_s %.3f bytes %llu files %llu rate_MiBps %.1f exit 0x%04X\n", seconds, bytes, files, rate,
                    exitCode);
        status = exitCode == 0 ? 0 : 1;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s: %s\n", argv[0], e.what());
        status = 1;
    }
    LUZOLogHandlerRelease(recordHandler);
    ::_kiv::_rt::KivSystem::teardown();
    return status;
}
