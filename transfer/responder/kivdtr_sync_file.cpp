/*
 * Turns a deletion candidate into one line of the delayed deletion list and back. On the way out,
 * encodeRecord packs the fields into a little-endian block and __export writes it as Base64 with
 * CR LF. On the way in, createInstanceByImport skips blank lines, checks and decodes the text, and
 * takes the fields out with RecordReader in the order they were packed. The two directions have to
 * change together, since the block carries no version or field names. Sequence, state, reason,
 * path and specifier survive the trip; the flags such as unreadable_ do not.
 */
#include "transfer/responder/kivdtr_sync_file.h"

#include <memory>
#include <mutex>
#include <new>
#include <vector>

#include "foundation/cutil/luzo_base64.h"
#include "foundation/log/luzo_log.h"
#include "foundation/rt/exceptions.h"
#include "runtime/kiv_text.h"

namespace _kiv::driver::transfer::responder {

namespace lr = ::luzo::_rt;

namespace {

// Shifting out the bytes fixes the order whatever the machine's own: 0xA001 becomes 01 A0.
void putLittle16(std::string& out, uint16_t value) {
    out.push_back(static_cast<char>(value & 0xFF));
    out.push_back(static_cast<char>((value >> 8) & 0xFF));
}

// Shifts of 0, 8, 16 and 24 give the lowest byte first, so 7 becomes 07 00 00 00.
void putLittle32(std::string& out, uint32_t value) {
    for (int shift = 0; shift < 32; shift += 8) {
        out.push_back(static_cast<char>((value >> shift) & 0xFF));
    }
}

// Reads the decoded block field by field and never past its end.
class RecordReader {
public:
    // Keeps a bare pointer, so the decoded block must outlive the reader.
    RecordReader(const unsigned char* data, size_t length) : data_(data), length_(length) {}

    bool u8(uint8_t& value) {
        // offset_ never passes length_, so this unsigned subtraction cannot wrap; writing it as
        // offset_ + n > length_ could overflow for a large n.
        if (length_ - offset_ < 1) {
            return false;
        }
        value = data_[offset_++];
        return true;
    }
    bool u16(uint16_t& value) {
        if (length_ - offset_ < 2) {
            return false;
        }
        value = static_cast<uint16_t>(data_[offset_] | (data_[offset_ + 1] << 8));
        offset_ += 2;
        return true;
    }
    bool u32(uint32_t& value) {
        if (length_ - offset_ < 4) {
            return false;
        }
        value = 0;
        // Goes from the highest byte down, so each step moves the earlier bytes up by eight bits:
        // 07 00 00 00 gives 7 again.
        for (int i = 3; i >= 0; --i) {
            value = (value << 8) | data_[offset_ + static_cast<size_t>(i)];
        }
        offset_ += 4;
        return true;
    }
    // The length comes from the record itself and is checked against what is left before anything
    // is copied. In a 17-byte block with offset 10, seven bytes remain, so a path length of 9
    // fails and leaves offset_ where it was.
    bool text(size_t n, std::string& value) {
        if (length_ - offset_ < n) {
            return false;
        }
        value.assign(reinterpret_cast<const char*>(data_ + offset_), n);
        offset_ += n;
        return true;
    }

private:
    const unsigned char* data_;
    size_t length_;
    size_t offset_ = 0;
};

}  // namespace

KivdtrSyncFile::KivdtrSyncFile(::_kiv::_rt::KivFile* file, uint32_t sequence, const std::string& specifier)
    : KivdtSyncFile(file, sequence), specifier_(specifier) {}

KivdtrSyncFile::KivdtrSyncFile(uint32_t sequence, const std::string& specifier)
    : KivdtSyncFile(sequence), specifier_(specifier) {}

KivdtrSyncFile::~KivdtrSyncFile() = default;

KivdtrSyncFile* KivdtrSyncFile::createInstance(::_kiv::_rt::KivFile* file, uint32_t sequence,
                                               const std::string& specifier) {
    if (file == nullptr) {
        throw lr::LuzoNullPointerException(CLAZZ, __LINE__);
    }
    // Owns the file from here on, so it is deleted both on return and when the construction
    // throws. The entry must therefore not keep this pointer.
    std::unique_ptr<::_kiv::_rt::KivFile> taken(file);
    try {
        return new KivdtrSyncFile(taken.get(), sequence, specifier);
    } catch (const std::bad_alloc& e) {
        throw lr::LuzoStdException(CLAZZ, __LINE__, e);
    }
}

// Takes the entry's mutex and leaves the change to _updateState, which must run with the lock
// held. The mutex is not recursive, so code already holding it has to call _updateState directly.
uint8_t KivdtrSyncFile::updateState(uint8_t state, uint8_t* previous) {
    std::lock_guard<std::mutex> lock(_getMutex());
    return _updateState(state, previous);
}

uint8_t KivdtrSyncFile::updateState(uint8_t state, uint16_t reason, uint8_t* previous) {
    std::lock_guard<std::mutex> lock(_getMutex());
    return _updateState(state, reason, previous);
}

std::string KivdtrSyncFile::encodeRecord(uint32_t sequence, uint8_t state, uint16_t reason, const std::string& path,
                                         const std::string& specifier) {
    // Checked before the casts to uint16_t below, which would otherwise cut the length: 65539
    // would be stored as 3 and the rest of the path read as other fields.
    if (path.size() > MAXIMUM_TEXT_LENGTH_ || specifier.size() > MAXIMUM_TEXT_LENGTH_) {
        throw lr::LuzoIllegalArgumentException(CLAZZ, __LINE__, "A path too long for the delayed deletion list.");
    }
    try {
        std::string block;
        // The 12 fixed bytes are 4 + 1 + 1 + 2 + 2 + 2. With the path "/d/x" and the specifier "x"
        // the block takes 12 + 4 + 1 = 17 bytes.
        block.reserve(RECORD_FIXED_LENGTH_ + path.size() + specifier.size());
        putLittle32(block, sequence);
        block.push_back(static_cast<char>(state));
        // The zero byte keeps the reason at offset 6; the import reads it back as a field of its
        // own.
        block.push_back('\0');
        putLittle16(block, reason);
        putLittle16(block, static_cast<uint16_t>(path.size()));
        block.append(path);
        putLittle16(block, static_cast<uint16_t>(specifier.size()));
        block.append(specifier);
        return block;
    } catch (const std::bad_alloc& e) {
        throw lr::LuzoStdException(CLAZZ, __LINE__, e);
    }
}

void KivdtrSyncFile::__export(FILE* stream) const {
    if (stream == nullptr) {
        throw lr::LuzoNullPointerException(CLAZZ, __LINE__);
    }
    const std::string path = getPath();
    _LUZOLogDebug(CLAZZ, 0, __LINE__, "export seq=%u, %s(%s)", getSequence(), specifier_.c_str(), path.c_str());
    // Built in full before the stream is touched, so a text that is too long throws with nothing
    // written.
    const std::string block = encodeRecord(getSequence(), getState(), getReason(), path, specifier_);
    size_t needed = 0;
    // A first call without an output buffer only asks for the size; here 1 is the expected answer,
    // while the real encoding below must return 0.
    if (Luzo_base64_encode(block.data(), block.size(), nullptr, &needed, 0) != 1) {
        throw lr::LuzoStdException(CLAZZ, __LINE__);
    }
    std::vector<char> text;
    try {
        // One byte more than the encoded text, for the terminator that fputs needs. A 17-byte
        // block gives 24 characters and so a buffer of 25.
        text.assign(needed + 1, '\0');
    } catch (const std::bad_alloc& e) {
        throw lr::LuzoStdException(CLAZZ, __LINE__, e);
    }
    size_t length = needed;
    if (Luzo_base64_encode(block.data(), block.size(), text.data(), &length, 0) != 0) {
        throw lr::LuzoStdException(CLAZZ, __LINE__);
    }
    text[length] = '\0';
    _LUZOLogDebug(CLAZZ, 0, __LINE__, "export base64_out : %d, path=%d, spec=%d", static_cast<int>(length),
                  static_cast<int>(path.size()), static_cast<int>(specifier_.size()));
    // The record and its line end are two writes, so threads sharing a stream must be kept apart
    // for the whole call or their lines may mix.
    if (std::fputs(text.data(), stream) == EOF || std::fputs("\r\n", stream) == EOF) {
        throw lr::LuzoStdException(CLAZZ, __LINE__, "Writing the delayed deletion list was failed.");
    }
}

KivdtrSyncFile* KivdtrSyncFile::createInstanceByImport(FILE* stream) {
    if (stream == nullptr) {
        throw lr::LuzoNullPointerException(CLAZZ, __LINE__);
    }
    std::string line;
    char buffer[128];
    for (;;) {
        bool read = false;
        bool endOrError = false;
        line.clear();
        ::_kiv::_rt::_getline(stream, line, read, endOrError, buffer, static_cast<int>(sizeof(buffer)));
        // A record line ends in CR LF; the reader leaves the CR.
        while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) {
            line.pop_back();
        }
        // Tested before the end of the stream, so a last record without a line end is still
        // returned.
        if (!line.empty()) {
            break;
        }
        if (!read || endOrError) {
            _LUZOLogDebug(CLAZZ, 0, __LINE__, "create_inst_by_import skipped [line_empty, maybe_eof].");
            return nullptr;
        }
    }
    size_t count = 0;
    if (Luzo_base64_estimate_decode_input(line.data(), line.size(), 0, &count) != 0) {
        throw lr::LuzoStdException(CLAZZ, __LINE__);
    }
    _LUZOLogDebug(CLAZZ, 0, __LINE__, "create_inst_by_import base64_in %d", static_cast<int>(count));
    // Every character left on the line must count as Base64 input; otherwise the line is refused
    // before decoding.
    if (count != line.size()) {
        throw lr::LuzoStdException(CLAZZ, __LINE__, "A record of the delayed deletion list is not Base64.");
    }
    size_t needed = 0;
    if (Luzo_base64_decode(line.data(), line.size(), nullptr, &needed, 0) < 0) {
        throw lr::LuzoStdException(CLAZZ, __LINE__, "A record of the delayed deletion list is not Base64.");
    }
    std::vector<unsigned char> block;
    try {
        // At least one byte, so that data() points to real storage even when the decoded size is
        // 0.
        block.assign(needed == 0 ? 1 : needed, 0);
    } catch (const std::bad_alloc& e) {
        throw lr::LuzoStdException(CLAZZ, __LINE__, e);
    }
    // Goes in as the room available and comes out as the decoded length; the reader is given this
    // length, not the buffer's size.
    size_t length = block.size();
    if (Luzo_base64_decode(line.data(), line.size(), block.data(), &length, 0) != 0) {
        throw lr::LuzoStdException(CLAZZ, __LINE__, "A record of the delayed deletion list is not Base64.");
    }
    RecordReader reader(block.data(), length);
    uint32_t sequence = 0;
    uint8_t state = 0;
    uint8_t zero = 0;
    uint16_t reason = 0;
    uint16_t pathLength = 0;
    uint16_t specifierLength = 0;
    std::string path;
    std::string specifier;
    // The order is that of encodeRecord. The || chain stops at the first failure and runs from
    // left to right, so each length is read before the text that uses it.
    if (!reader.u32(sequence) || !reader.u8(state) || !reader.u8(zero) || !reader.u16(reason) ||
        !reader.u16(pathLength) || !reader.text(pathLength, path) || !reader.u16(specifierLength) ||
        !reader.text(specifierLength, specifier)) {
        throw lr::LuzoStdException(CLAZZ, __LINE__, "A record of the delayed deletion list is cut short.");
    }
    _LUZOLogDebug(CLAZZ, 0, __LINE__, "create_inst_by_import done seq=%u, %s(%s)", sequence, specifier.c_str(),
                  path.c_str());
    std::unique_ptr<KivdtrSyncFile> entry;
    try {
        ::_kiv::_rt::KivFile file(path);
        // The file object is a local, so the entry must not hold its address beyond the
        // constructor.
        entry.reset(new KivdtrSyncFile(&file, sequence, specifier));
    } catch (const std::bad_alloc& e) {
        throw lr::LuzoStdException(CLAZZ, __LINE__, e);
    }
    // The constructor takes neither state nor reason, so the stored values are set afterwards,
    // before the caller sees the entry.
    entry->_setStateAndReason(state, reason);
    // Ownership passes to the caller, who has to delete the entry.
    return entry.release();
}

}  // namespace _kiv::driver::transfer::responder
