/*
 * Answers which processor family the program was built for and which cipher and hash instructions
 * the processor offers, and gathers the answers in one record. The family comes from compiler
 * macros, while the feature questions go to the Crypto++ probes at run time. createInstance calls
 * all probes once and stores the results in a new object.
 */
#include "crypto/filter/luzo_hardware.h"

#include <crypto++/cpu.h>

#include <new>

#include "foundation/rt/exceptions.h"

namespace luzo::crypto::_filter {

namespace {
constexpr const char* CLAZZ = "luzo::crypto::_filter::LuzoStreamTransformationHardwareAvailability";
}

// Fixed at compile time: it tells the target of the build, without asking the processor.
bool LuzoStreamTransformationHardwareUtility::isOnIntel() {
#if defined(__x86_64__) || defined(__i386__) || defined(_M_X64) || defined(_M_IX86)
    return true;
#else
    return false;
#endif
}

bool LuzoStreamTransformationHardwareUtility::isOnARM() {
#if defined(__aarch64__) || defined(__arm__) || defined(_M_ARM64)
    return true;
#else
    return false;
#endif
}

bool LuzoStreamTransformationHardwareUtility::hasIntel_AES_NI() {
#if CRYPTOPP_BOOL_X86 || CRYPTOPP_BOOL_X32 || CRYPTOPP_BOOL_X64
    // The call stays inside the condition because Crypto++ offers this probe only in x86 builds;
    // elsewhere the code would not build, so the answer there is a plain false.
    return CryptoPP::HasAESNI();
#else
    return false;
#endif
}

bool LuzoStreamTransformationHardwareUtility::hasARM_AES() {
#if CRYPTOPP_BOOL_ARM32 || CRYPTOPP_BOOL_ARMV8
    return CryptoPP::HasAES();
#else
    return false;
#endif
}

bool LuzoStreamTransformationHardwareUtility::hasARM_SHA1() {
#if CRYPTOPP_BOOL_ARM32 || CRYPTOPP_BOOL_ARMV8
    return CryptoPP::HasSHA1();
#else
    return false;
#endif
}

bool LuzoStreamTransformationHardwareUtility::hasARM_SHA2() {
#if CRYPTOPP_BOOL_ARM32 || CRYPTOPP_BOOL_ARMV8
    return CryptoPP::HasSHA2();
#else
    return false;
#endif
}

bool LuzoStreamTransformationHardwareUtility::hasARM_SHA3() {
#if CRYPTOPP_BOOL_ARMV8
    // Asked only in ARMv8 builds, unlike SHA1 and SHA2, which are also asked on 32-bit ARM.
    return CryptoPP::HasSHA3();
#else
    return false;
#endif
}

bool LuzoStreamTransformationHardwareUtility::hasARM_SHA512() {
#if CRYPTOPP_BOOL_ARMV8
    return CryptoPP::HasSHA512();
#else
    return false;
#endif
}

LuzoStreamTransformationHardwareAvailability* LuzoStreamTransformationHardwareAvailability::createInstance() {
    using U = LuzoStreamTransformationHardwareUtility;
    try {
        // The arguments are eight bools in a row, so their order must match the constructor
        // exactly; the compiler would not notice two of them swapped.
        return new LuzoStreamTransformationHardwareAvailability(U::isOnIntel(), U::isOnARM(), U::hasIntel_AES_NI(),
                                                                U::hasARM_AES(), U::hasARM_SHA1(), U::hasARM_SHA2(),
                                                                U::hasARM_SHA3(), U::hasARM_SHA512());
    } catch (const std::bad_alloc& e) {
        throw ::luzo::_rt::LuzoStdException(CLAZZ, __LINE__, e);
    }
}

}  // namespace luzo::crypto::_filter
