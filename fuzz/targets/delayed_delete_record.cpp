// The delayed deletion list the sync deleter reads back: every record of the input read as the
// deleter reads it, and each one accepted written again and read back the same. A record whose
// lengths pass its block, or a line that is not Base64, is refused with a runtime exception;
// anything else that leaves is a fault.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

#include "foundation/rt/exceptions.h"
#include "transfer/responder/kivdtr_sync_file.h"

using _kiv::driver::transfer::responder::KivdtrSyncFile;
namespace lr = luzo::_rt;

namespace {

struct Stream {
    FILE* file;
    Stream() : file(std::tmpfile()) {}
    ~Stream() {
        if (file != nullptr) std::fclose(file);
    }
};

bool same(const KivdtrSyncFile& a, const KivdtrSyncFile& b) {
    return a.getSequence() == b.getSequence() && a.getState() == b.getState() && a.getReason() == b.getReason() &&
           a.getPath() == b.getPath() && a.getSpecifier() == b.getSpecifier();
}

// Written and read again, a record gives the same entry.
void roundTrip(const KivdtrSyncFile& entry) {
    Stream out;
    if (out.file == nullptr) __builtin_trap();
    try {
        entry._export(out.file);
    } catch (const lr::LuzoIllegalArgumentException&) {
        return;  // a path made longer than the length field holds
    }
    std::rewind(out.file);
    std::unique_ptr<KivdtrSyncFile> again(KivdtrSyncFile::createInstanceByImport(out.file));
    if (!again || !same(entry, *again)) __builtin_trap();
    std::unique_ptr<KivdtrSyncFile> none(KivdtrSyncFile::createInstanceByImport(out.file));
    if (none) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Stream in;
    if (in.file == nullptr) __builtin_trap();
    if (size != 0 && std::fwrite(data, 1, size, in.file) != size) __builtin_trap();
    std::rewind(in.file);
    for (;;) {
        std::unique_ptr<KivdtrSyncFile> entry;
        try {
            entry.reset(KivdtrSyncFile::createInstanceByImport(in.file));
        } catch (const lr::LuzoException&) {
            continue;  // the deleter counts the line as failed and reads on
        }
        if (!entry) break;
        // Written again, the path is the one the entry holds (its file object may have tidied it).
        try {
            roundTrip(*entry);
        } catch (const lr::LuzoException&) {
            __builtin_trap();
        }
    }
    return 0;
}
