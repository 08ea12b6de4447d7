#pragma once

#include <cstddef>
#include <cstdint>

namespace _kiv::proto {

class KivpSessionUtility {
public:
    static constexpr const char* CLAZZ = "_kiv::proto::KivpSessionUtility";

    virtual ~KivpSessionUtility();

    // Fills the destination from the operating system's secure random source.
    static void generateRandomBytes(void* destination, size_t count);
    // The smallest e with 2^e not below n; 0 for n of 0 or 1.
    static uint64_t getCeilNumberExponential(uint64_t n);
    // port + 1, but 1 after 65535: the ports of a bonded session's further connections.
    static uint16_t nextPortNumber(uint16_t port) { return port == 65535 ? 1 : static_cast<uint16_t>(port + 1); }
};

}  // namespace _kiv::proto
