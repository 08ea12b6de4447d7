#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "transfer/kivdt_file.h"

namespace _kiv::driver::transfer::responder {

// A destination entry considered for deletion: the destination walk finds it, the sending peer
// is asked whether its source still exists, and the sync deleter deletes it or, in delete-delay
// mode, writes it to the delayed deletion list and reads it back later.
//
// One record of that list is a little-endian block, Base64-encoded on one line ending in CR LF:
// sequence (4), state (1), zero (1), reason (2), path length P (2), path (P), specifier length S
// (2), specifier (S).
class KivdtrSyncFile : public ::_kiv::driver::transfer::KivdtSyncFile {
public:
    static constexpr const char* CLAZZ = "_kiv::driver::transfer::responder::KivdtrSyncFile";
    // The length fields are 16 bits wide.
    static constexpr size_t MAXIMUM_TEXT_LENGTH_ = 0xFFFF;
    static constexpr size_t RECORD_FIXED_LENGTH_ = 12;

    // Takes over the file object (it is copied and deleted); null raises LuzoNullPointerException.
    static KivdtrSyncFile* createInstance(::_kiv::_rt::KivFile* file, uint32_t sequence, const std::string& specifier);
    // The next record of the stream, or null at its end. A line that is not Base64, or a record
    // whose lengths pass its block, raises LuzoStdException.
    static KivdtrSyncFile* createInstanceByImport(FILE* stream);

    KivdtrSyncFile(::_kiv::_rt::KivFile* file, uint32_t sequence, const std::string& specifier);
    // Without a file object, for entries that only travel in messages.
    KivdtrSyncFile(uint32_t sequence, const std::string& specifier);
    ~KivdtrSyncFile() override;

    // Both under the entry's own lock.
    uint8_t updateState(uint8_t state, uint8_t* previous) override;
    uint8_t updateState(uint8_t state, uint16_t reason, uint8_t* previous) override;

    // Relative to the destination root, as messages and records show it.
    const std::string& getSpecifier() const { return specifier_; }
    // A directory the walk could not read: nothing in it is known, so it is never deleted, and
    // its failure is told to the peer.
    void setUnreadable() { unreadable_ = true; }
    bool isUnreadable() const { return unreadable_; }
    // A name the transfer encoding cannot carry: the peer cannot judge it, so it is never
    // deleted and fails as an entry; the specifier is then its escaped, carried form.
    void setUncarried() { uncarried_ = true; }
    bool isUncarried() const { return uncarried_; }
    // An entry whose whole path passes the system's limit: the walk can neither list nor delete it
    // by that path, so it stays and fails with that cause.
    void setUnreachable() { unreachable_ = true; }
    bool isUnreachable() const { return unreachable_; }

    // Writes this entry's record line; a path or specifier over 65535 bytes raises
    // LuzoIllegalArgumentException and nothing is written.
    void _export(FILE* stream) const { __export(stream); }

    // The record block of the entry, before its Base64 encoding.
    static std::string encodeRecord(uint32_t sequence, uint8_t state, uint16_t reason, const std::string& path,
                                    const std::string& specifier);

private:
    void __export(FILE* stream) const;

    std::string specifier_;
    bool unreadable_ = false;
    bool uncarried_ = false;
    bool unreachable_ = false;
};

}  // namespace _kiv::driver::transfer::responder
