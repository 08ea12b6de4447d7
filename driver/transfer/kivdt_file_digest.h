#pragma once

#include <cstdint>
#include <functional>

namespace _kiv::util {
class KivuHashWrapper;
}

namespace _kiv::driver::transfer {

class KivdtFileReader;

// The digest passes that both sides' digest calculators run over a file's reader, so that a
// file and its copy give the same digest. Holes reported by a sparse reader are skipped: they
// are neither fed to the digest nor counted. Each pass gives back the number of bytes digested.
class KivdtFileDigest {
public:
    static constexpr const char* CLAZZ = "_kiv::driver::transfer::KivdtFileDigest";

    // To the end of the file. afterBlock, when given, runs after each block fed and may raise to
    // end the pass.
    static uint64_t whole(KivdtFileReader& reader, ::_kiv::util::KivuHashWrapper& digest, unsigned char* buffer,
                          uint64_t bufferSize, const std::function<void()>& afterBlock);
    // The first count bytes of the file, fewer when it ends earlier.
    static uint64_t prefix(KivdtFileReader& reader, ::_kiv::util::KivuHashWrapper& digest, unsigned char* buffer,
                           uint64_t bufferSize, uint64_t count);
};

}  // namespace _kiv::driver::transfer
