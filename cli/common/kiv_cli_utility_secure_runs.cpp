/*
 * Measures how fast AES, MACs, XXH3 and XOR parity run on this host, in bits per second. A run
 * prepares its data and hands one pass of work to _measure, which repeats it until about ten
 * seconds have gone by or a byte cap is reached. Time comes from a clock pointer shared by the
 * whole process, which _setBenchmarkClock replaces. A LuzoException in a run is logged and turned
 * into the result 0, so 0 means "no measurement" rather than a slow host. The concurrent forms
 * give each runner its own thread, poll until all are done, then join the threads and add up the
 * results.
 */
#include <sys/time.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <memory>
#include <openssl/crypto.h>
#include <openssl/rand.h>
#include <vector>

#include "cli/common/kiv_cli_utility.h"
#include "crypto/key/luzo_secret_key.h"
#include "crypto/luzo_cipher.h"
#include "crypto/luzo_mac.h"
#include "crypto/util/hash/luzo_non_cryptographic_hash.h"
#include "foundation/log/luzo_log.h"
#include "foundation/rt/exceptions.h"
#include "runtime/log/kiv_cli_terminal_log.h"
#include "runtime/log/kiv_log.h"

namespace _kiv::_cli::_common {

namespace {

// Ten seconds, in the microseconds that the clock reports.
constexpr int64_t RUN_TIME_USEC = 10000000;
// The caps count processed bytes and let a fast host finish before the time limit. At 8 GiB, a MAC
// run over 65536-byte messages stops after 131072 passes.
constexpr uint64_t AES_CAP = 8589934592ULL;
constexpr uint64_t MAC_CAP = 8589934592ULL;
constexpr uint64_t XXH3_CAP = 34359738368ULL;
constexpr uint64_t PARITY_CAP = 68719476736ULL;
constexpr size_t MESSAGE_SIZE = 65536;

KivCLISystemBenchmarkClock systemClock;
// Points to a clock that is not owned here: nothing in this code deletes it, so an installed clock
// must outlive every run that uses it.
std::atomic<KivCLIBenchmarkClock*> benchmarkClock{&systemClock};

// Key bytes of a run, wiped when the run ends.
struct WipedBytes {
    explicit WipedBytes(size_t n) : bytes(n) {}
    // Being a destructor, this also runs when an exception ends the run. OPENSSL_cleanse is used
    // because a plain memset on memory about to be freed may be optimized away. Do not let the
    // vector grow: a reallocation would free the old buffer without wiping it.
    ~WipedBytes() { OPENSSL_cleanse(bytes.data(), bytes.size()); }
    std::vector<unsigned char> bytes;
};

// Keeps the compiler from dropping work whose result is otherwise unread.
inline void keep(const void* p) { asm volatile("" : : "r"(p) : "memory"); }

}  // namespace

bool KivCLISystemBenchmarkClock::now(int64_t& microseconds) {
    struct timeval tv;
    // On failure the output argument is left as it was, so callers must check the result before
    // using the time.
    if (::gettimeofday(&tv, nullptr) != 0) return false;
    // Widened to 64 bits before multiplying, so the product does not depend on the width of
    // time_t.
    microseconds = static_cast<int64_t>(tv.tv_sec) * 1000000 + tv.tv_usec;
    return true;
}

void KivCLISystemBenchmarkClock::pause(uint64_t microseconds) {
    // Slept in steps of at most half a second, since POSIX lets usleep reject values of a million
    // or more. A pause of 1200000 becomes 500000, 500000 and 200000; zero returns at once.
    while (microseconds > 0) {
        const uint64_t step = microseconds > 500000 ? 500000 : microseconds;
        ::usleep(static_cast<useconds_t>(step));
        microseconds -= step;
    }
}

// Returns the clock that was active before, so a caller can put it back later; null selects the
// system clock. The exchange is one atomic step, but a measurement already under way keeps the
// clock it fetched at its start.
KivCLIBenchmarkClock* KivCLIUtility::_setBenchmarkClock(KivCLIBenchmarkClock* clock) {
    return benchmarkClock.exchange(clock != nullptr ? clock : &systemClock);
}

KivCLIBenchmarkClock& KivCLIUtility::_getBenchmarkClock() { return *benchmarkClock.load(); }

// Returns bits per second, or 0 if the clock fails or less than a millisecond went by. A cap of 0
// means no byte limit, leaving time alone to end the loop. The pass runs at least once, and an
// exception from it goes straight to the caller.
uint64_t KivCLIUtility::_measure(uint64_t bytesPerPass, uint64_t cap, const std::function<void()>& pass) {
    KivCLIBenchmarkClock& clock = _getBenchmarkClock();
    int64_t start = 0, now = 0;
    if (!clock.now(start)) return 0;
    uint64_t accumulated = 0, counted = 0;
    do {
        pass();
        if (!clock.now(now)) return 0;
        // 8 bits times 1000 milliseconds, so dividing by elapsed milliseconds later gives bits per
        // second. For 8589934592 bytes in 4 seconds: 8589934592 * 8000 / 4000 = 17179869184.
        accumulated += bytesPerPass * 8000;
        // Kept apart from the scaled sum because the cap is in plain bytes.
        counted += bytesPerPass;
    } while (now <= start + RUN_TIME_USEC && (cap == 0 || counted < cap));
    const int64_t elapsed = now - start;
    // Under 1000 microseconds the division below would have a zero divisor.
    if (elapsed < 1000) return 0;
    return accumulated / static_cast<uint64_t>(elapsed / 1000);
}

void KivCLIUtility::_logRunFailure(const char* label, const ::luzo::_rt::LuzoException& e) {
    _KIV_CLITerminalLog(true, "%s :", label);
    if (KIVLogGetLevel() <= 2) {
        _LUZOLogDebug(CLAZZ, 0, __LINE__, "%s : %s", label, e.what());
    } else {
        _LUZOLogInfo(CLAZZ, 0, __LINE__, "%s : %s", label, e.getMessages().c_str());
    }
}

// Encrypts the same zero-filled buffer again and again under one random key and IV, and returns
// the rate from _measure. It throws if random bytes cannot be had; callers turn that into a result
// of 0. With unlimited set, only the time limit ends the run.
uint64_t __runAES(const std::string& transformation, size_t additionalDataLength, uint64_t dataSize,
                  bool unlimited) {
    WipedBytes key(32);
    unsigned char iv[16];
    if (RAND_bytes(key.bytes.data(), 32) != 1 || RAND_bytes(iv, sizeof iv) != 1) {
        throw ::luzo::_rt::LuzoRuntimeException(KivCLIUtility::CLAZZ, __LINE__);
    }
    std::vector<unsigned char> input(dataSize, 0);
    // PKCS5 padding adds 1 to 16 bytes, so an input of 1024 bytes needs 1040.
    std::vector<unsigned char> output(dataSize + 16);
    unsigned char additionalData[16] = {};
    // Clamped to the local buffer, so a larger length cannot make the cipher read past its end.
    if (additionalDataLength > sizeof additionalData) additionalDataLength = sizeof additionalData;
    return KivCLIUtility::_measure(dataSize, unlimited ? 0 : AES_CAP, [&] {
        // Every pass sets the cipher up anew: that cost belongs to the measurement.
        std::unique_ptr<::luzo::crypto::LuzoCipher> cipher(::luzo::crypto::LuzoCipher::createInstance(transformation));
        ::luzo::crypto::key::LuzoSecretKey secret(key.bytes.data(), key.bytes.size(), "AES");
        // Each pass works on its own copy, so every pass starts from the same IV whatever the
        // cipher does with the buffer it is given.
        unsigned char passIv[16];
        std::memcpy(passIv, iv, sizeof passIv);
        if (additionalDataLength != 0) {
            cipher->initWithAuth(::luzo::crypto::LuzoCipher::ENCRYPT_MODE, secret, passIv, sizeof passIv,
                                 additionalData, additionalDataLength, nullptr, 0);
        } else {
            cipher->initWithIV(::luzo::crypto::LuzoCipher::ENCRYPT_MODE, secret, passIv, sizeof passIv);
        }
        const size_t n = cipher->update(input.data(), input.size(), output.data(), output.size());
        // Written directly after the bytes that update produced, with only the remaining room
        // offered.
        cipher->doFinal(nullptr, 0, output.data() + n, output.size() - n);
    });
}

namespace {

// Handles LuzoException alone; anything else, such as a failed allocation, passes through to the
// caller.
uint64_t runAESGuarded(const char* transformation, size_t aad, uint64_t dataSize, const char* label) {
    try {
        return __runAES(transformation, aad, dataSize, false);
    } catch (const ::luzo::_rt::LuzoException& e) {
        KivCLIUtility::_logRunFailure(label, e);
        return 0;
    }
}

template <class Runner>
void runRunner(const char* transformation, const char* label, uint64_t dataSize, uint64_t& result) {
    try {
        // No byte cap here, so concurrent runners keep loading the host for the whole period
        // instead of a fast one dropping out early.
        result = __runAES(transformation, 0, dataSize, true);
    } catch (const ::luzo::_rt::LuzoException& e) {
        result = 0;
        KivCLIUtility::_logRunFailure(label, e);
    } catch (...) {
        result = 0;
    }
}

}  // namespace

void AES256CTRRunner::run() {
    runRunner<AES256CTRRunner>("AES/CTR/NoPadding", "AES256/CTR", dataSize_, result_);
    // Comes after the result is stored, and is reached on failure too, since runRunner swallows
    // exceptions.
    markDone();
}

void AES256CBCRunner::run() {
    runRunner<AES256CBCRunner>("AES/CBC/PKCS5Padding", "AES256/CBC", dataSize_, result_);
    markDone();
}

uint64_t KivCLIUtility::_runAES256GCM(uint64_t dataSize) {
    return runAESGuarded("AES/GCM/NoPadding", 16, dataSize, "AES256/GCM");
}

uint64_t KivCLIUtility::_runAES256CTR(uint64_t dataSize) {
    return runAESGuarded("AES/CTR/NoPadding", 0, dataSize, "AES256/CTR");
}

uint64_t KivCLIUtility::_runAES256CBC(uint64_t dataSize) {
    return runAESGuarded("AES/CBC/PKCS5Padding", 0, dataSize, "AES256/CBC");
}

// Returns the sum of the runners' rates: four runners at 5 Gbit/s each give 20 Gbit/s. The threads
// hold raw pointers to the runners, so the runners are declared first and thus destroyed last.
template <class Runner>
uint64_t KivCLIUtility::_runConcurrently(unsigned count, uint64_t dataSize) {
    std::vector<std::unique_ptr<Runner>> runners;
    std::vector<std::unique_ptr<::luzo::_rt::LuzoThread>> threads;
    for (unsigned i = 0; i < count; ++i) {
        runners.push_back(std::make_unique<Runner>(dataSize));
        threads.emplace_back(::luzo::_rt::LuzoThread::createInstance(runners.back().get()));
    }
    // Remembers which threads really started, as only those may be joined below.
    std::vector<bool> started(count, false);
    for (unsigned i = 0; i < count; ++i) {
        try {
            threads[i]->start();
            started[i] = true;
        } catch (const ::luzo::_rt::LuzoException&) {
            runners[i]->markDone();  // never ran: it counts as a failed runner
        }
    }
    KivCLIBenchmarkClock& clock = _getBenchmarkClock();
    for (;;) {
        // Waits through the shared clock, so an installed clock also governs this polling. The
        // step is 64 milliseconds.
        clock.pause(64000);
        bool all = true;
        for (const auto& runner : runners) all = all && runner->isDone();
        if (all) break;
    }
    uint64_t sum = 0;
    for (unsigned i = 0; i < count; ++i) {
        // The result is read only after the join, when the thread can no longer write it.
        if (started[i]) threads[i]->join();
        threads[i].reset();
        sum += runners[i]->getResult();
    }
    return sum;
}

uint64_t KivCLIUtility::_runAES256CTR4Concur(uint64_t dataSize) { return _runConcurrently<AES256CTRRunner>(4, dataSize); }
uint64_t KivCLIUtility::_runAES256CTR8Concur(uint64_t dataSize) { return _runConcurrently<AES256CTRRunner>(8, dataSize); }
uint64_t KivCLIUtility::_runAES256CTR16Concur(uint64_t dataSize) {
    return _runConcurrently<AES256CTRRunner>(16, dataSize);
}
uint64_t KivCLIUtility::_runAES256CBC4Concur(uint64_t dataSize) { return _runConcurrently<AES256CBCRunner>(4, dataSize); }
uint64_t KivCLIUtility::_runAES256CBC8Concur(uint64_t dataSize) { return _runConcurrently<AES256CBCRunner>(8, dataSize); }
uint64_t KivCLIUtility::_runAES256CBC16Concur(uint64_t dataSize) {
    return _runConcurrently<AES256CBCRunner>(16, dataSize);
}

// Creates the MAC, its key and the message once, outside the timing, unlike __runAES, which sets
// up its cipher in every pass. The label is used only for logging a failure; although it may name
// a cipher, only the MAC is timed.
uint64_t KivCLIUtility::_runMac(const char* name, const char* label, bool keyed) {
    // A fixed key and nonce, the same on every run.
    static const unsigned char KEY[32] = {0x4b, 0x69, 0x76, 0x20, 0x68, 0x6f, 0x73, 0x74, 0x20, 0x62, 0x65,
                                          0x6e, 0x63, 0x68, 0x6d, 0x61, 0x72, 0x6b, 0x20, 0x56, 0x4d, 0x41,
                                          0x43, 0x20, 0x6b, 0x65, 0x79, 0x20, 0x30, 0x31, 0x32, 0x33};
    static const unsigned char NONCE[16] = {0x6e, 0x6f, 0x6e, 0x63, 0x65, 0x20, 0x6f, 0x66,
                                            0x20, 0x74, 0x68, 0x65, 0x20, 0x72, 0x75, 0x6e};
    try {
        std::unique_ptr<::luzo::crypto::LuzoMac> mac(::luzo::crypto::LuzoMac::createInstance(name, false));
        if (keyed) {
            ::luzo::crypto::key::LuzoSecretKey key(KEY, sizeof KEY, "AES");
            mac->init(key, NONCE, sizeof NONCE);
        } else {
            ::luzo::crypto::key::LuzoSecretKey key(nullptr, 0, "AES");
            mac->init(key, nullptr, 0);
        }
        std::vector<unsigned char> message(MESSAGE_SIZE);
        // A repeating byte pattern, cut to 8 bits: index 0 gives 7, and index 9 gives 286, stored
        // as 30.
        for (size_t i = 0; i < message.size(); ++i) message[i] = static_cast<unsigned char>(i * 31 + 7);
        unsigned char value[1024];
        return _measure(MESSAGE_SIZE, MAC_CAP, [&] {
            mac->update(message.data(), message.size());
            mac->doFinal(nullptr, 0, value, sizeof value);
            // Makes the object ready for the next message, as the same instance serves all passes.
            mac->reset();
        });
    } catch (const ::luzo::_rt::LuzoException& e) {
        _logRunFailure(label, e);
        return 0;
    }
}

uint64_t KivCLIUtility::_runVmacAES() { return _runMac("VmacAES", "AES256/CTR/VMAC", true); }
uint64_t KivCLIUtility::_runMD5() { return _runMac("HmacMD5", "AES256/CBC/HMAC[MD5]", false); }
uint64_t KivCLIUtility::_runSHA1() { return _runMac("HmacSHA1", "AES256/CBC/HMAC[SHA1]", false); }
uint64_t KivCLIUtility::_runSHA256() { return _runMac("HmacSHA256", "AES256/CBC/HMAC[SHA256]", false); }

uint64_t KivCLIUtility::_runXXH3() {
    try {
        std::unique_ptr<::luzo::util::hash::LuzoNonCryptographicHash> hash(
            ::luzo::util::hash::LuzoNonCryptographicHash::createInstance("XXH-3"));
        std::vector<unsigned char> message(MESSAGE_SIZE);
        for (size_t i = 0; i < message.size(); ++i) message[i] = static_cast<unsigned char>(i * 13 + 1);
        unsigned char value[16];
        return _measure(MESSAGE_SIZE, XXH3_CAP, [&] {
            // Reset comes first, so each pass hashes exactly one message and carries nothing over
            // from the previous one.
            hash->reset();
            hash->update(message.data(), message.size());
            hash->hash(value, sizeof value);
        });
    } catch (const ::luzo::_rt::LuzoException& e) {
        _logRunFailure("XXH3", e);
        return 0;
    }
}

// XORs count buffers word by word into one. It needs a count of at least 1, because the first
// buffer is read unconditionally. The rate counts input bytes, not output: two buffers make 131072
// bytes per pass.
uint64_t KivCLIUtility::_runParityOf(unsigned count, const char* label) {
    constexpr size_t WORDS = MESSAGE_SIZE / sizeof(uint64_t);
    try {
        std::vector<std::vector<uint64_t>> inputs(count, std::vector<uint64_t>(WORDS));
        for (unsigned k = 0; k < count; ++k) {
            auto* bytes = reinterpret_cast<unsigned char*>(inputs[k].data());
            // Shifting the pattern by k makes the buffers differ; equal ones would cancel out in
            // pairs.
            for (size_t i = 0; i < MESSAGE_SIZE; ++i) bytes[i] = static_cast<unsigned char>((i + k) % 256);
        }
        // The expected parity, computed bytewise and before timing starts, to check the wordwise
        // loop against.
        std::vector<unsigned char> reference(MESSAGE_SIZE, 0);
        for (unsigned k = 0; k < count; ++k) {
            const auto* bytes = reinterpret_cast<const unsigned char*>(inputs[k].data());
            for (size_t i = 0; i < MESSAGE_SIZE; ++i) reference[i] ^= bytes[i];
        }
        std::vector<uint64_t> output(WORDS);
        return _measure(static_cast<uint64_t>(count) * MESSAGE_SIZE, PARITY_CAP, [&] {
            for (size_t w = 0; w < WORDS; ++w) {
                uint64_t x = inputs[0][w];
                for (unsigned k = 1; k < count; ++k) x ^= inputs[k][w];
                output[w] = x;
            }
            keep(output.data());
            // Only the last byte is compared, which keeps the check cheap inside the timed pass.
            // For two buffers it is 255 ^ 0 = 255, for three 255 ^ 0 ^ 1 = 254. A mismatch ends
            // the run with an exception.
            if (reinterpret_cast<const unsigned char*>(output.data())[MESSAGE_SIZE - 1] !=
                reference[MESSAGE_SIZE - 1]) {
                throw ::luzo::_rt::LuzoRuntimeException(CLAZZ, __LINE__);
            }
        });
    } catch (const ::luzo::_rt::LuzoException& e) {
        _logRunFailure(label, e);
        return 0;
    }
}

uint64_t KivCLIUtility::_runParity() { return _runParityOf(2, "Parity (XOR x 2)"); }
uint64_t KivCLIUtility::_runParity3() { return _runParityOf(3, "Parity (XOR x 3)"); }
uint64_t KivCLIUtility::_runParity4() { return _runParityOf(4, "Parity (XOR x 4)"); }

}  // namespace _kiv::_cli::_common
