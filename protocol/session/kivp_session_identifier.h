#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "runtime/kiv_inter_process.h"

namespace _kiv::proto {

// Names one bonded session so that further connections can join it: opaque bytes, compared by
// content. Generated identifiers are kept in a process registry until they are unregistered.
class KivpSessionIdentifier : public ::_kiv::ipc::KivInterProcessSharedData {
public:
    static constexpr const char* CLAZZ = "_kiv::proto::KivpSessionIdentifier";
    static constexpr uint16_t GENERATED_LENGTH_ = 128;

    // A copy of the bytes.
    static KivpSessionIdentifier* createInstance(uint16_t length, const void* bytes);
    // 128 random bytes, registered; the caller gives it back through unregisterUniqueIdentifier.
    static KivpSessionIdentifier* generateUniqueIdentifier();
    // Removes the identifier from the registry when it is there, then deletes it; null is allowed.
    static void unregisterUniqueIdentifier(const KivpSessionIdentifier* identifier);
    // Whether the identifier is in the registry.
    static bool isRegistered(const KivpSessionIdentifier* identifier);
    // Whether an identifier in the registry has the same bytes: a session of this process gave it out.
    static bool isGivenOut(const KivpSessionIdentifier* identifier);

    KivpSessionIdentifier(const KivpSessionIdentifier&) = delete;
    KivpSessionIdentifier& operator=(const KivpSessionIdentifier&) = delete;
    ~KivpSessionIdentifier() override;

    void exportViaIPCIOFilter(::_kiv::ipc::KivInterProcessIOFilter* filter) override;
    void importViaIPCIOFilter(::_kiv::ipc::KivInterProcessIOFilter* filter) override;

    uint16_t getEncodedLength() const { return length_; }
    const char* getEncodedPtr() const { return bytes_.get(); }
    // length is the buffer's size on entry and the identifier's length on return; a smaller buffer
    // raises LuzoInsufficientBufferException carrying the length needed.
    void queryEncoded(void* buffer, uint16_t& length) const;
    // False for null. Different lengths compare as big-endian numbers (zeros in front).
    bool lessThan(const KivpSessionIdentifier* other) const;
    bool operator<(const KivpSessionIdentifier& other) const;

private:
    KivpSessionIdentifier(uint16_t length, const void* bytes);

    uint16_t length_ = 0;
    std::unique_ptr<char[]> bytes_;
};

}  // namespace _kiv::proto
