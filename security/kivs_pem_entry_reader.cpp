#include "security/kivs_pem_entry_reader.h"

#include <openssl/crypto.h>

#include <cerrno>
#include <cstdio>
#include <new>

#include "foundation/log/luzo_log.h"
#include "foundation/rt/exceptions.h"
#include "foundation/rt/text.h"

namespace _kiv::security {

using ::luzo::_rt::LuzoIllegalStateException;
using ::luzo::_rt::LuzoRuntimeException;
using ::luzo::_rt::LuzoStdException;
using ::luzo::security::LuzoPKITextEncodedCredential;

namespace {

// A line may be part of a private key; it is wiped before it is reused or freed.
struct WipedLine {
    std::string text;
    ~WipedLine() { clear(); }
    void clear() {
        if (!text.empty()) {
            OPENSSL_cleanse(text.data(), text.size());
        }
        text.clear();
    }
};

constexpr const char* ENCRYPTED_PKCS8_BEGIN = "-----BEGIN ENCRYPTED PRIVATE KEY-----";

}  // namespace

KivsPEMEntryReader::KivsPEMEntryReader(const std::string& path) : path_(path) {}

KivsPEMEntryReader::KivsPEMEntryReader(const std::string& text, bool) : fromText_(true) {
    try {
        text_ = text;
        stream_ = std::make_unique<std::istringstream>(text_);
    } catch (const std::bad_alloc& e) {
        throw LuzoStdException(CLAZZ, __LINE__, e);
    }
}

KivsPEMEntryReader::~KivsPEMEntryReader() {
    if (file_ != nullptr) {
        fclose(file_);
    }
    OPENSSL_cleanse(buffer_, sizeof buffer_);
    if (!text_.empty()) {
        OPENSSL_cleanse(text_.data(), text_.size());
    }
}

bool KivsPEMEntryReader::_nextLine(std::string& line) {
    if (ended_) {
        return false;
    }
    bool read = false;
    bool end = false;
    if (fromText_) {
        if (!stream_) {
            throw LuzoIllegalStateException(CLAZZ, __LINE__, "The key text has no stream.");
        }
        ::luzo::_rt::_getline_str_is(*stream_, line, read, end, buffer_, LINE_BUFFER_SIZE);
    } else {
        ::luzo::_rt::_getline(file_, line, read, end, buffer_, LINE_BUFFER_SIZE);
        // A read that fails (the path is a directory, say) ends the text, and is told apart from its end.
        if (end && std::ferror(file_) != 0 && error_ == 0) {
            error_ = errno != 0 ? errno : EIO;
        }
    }
    if (end) {
        ended_ = true;
    }
    return read || !end;
}

bool KivsPEMEntryReader::fetch(const char* component) {
    if (pending_) {
        return true;
    }
    if (!fromText_ && file_ == nullptr) {
        if (openTried_) {
            return false;
        }
        openTried_ = true;
        errno = 0;
        file_ = ::luzo::_std::tfopen(path_.c_str(), "r");
        if (file_ == nullptr) {
            error_ = errno != 0 ? errno : EIO;
            _LUZOLogDebug(component, 0, __LINE__, "fetch_next_pem skipped [file_open_failed].");
            return false;
        }
    }
    WipedLine line;
    bool complete = false;
    std::unique_ptr<LuzoPKITextEncodedCredential> entry;
    while (!entry) {
        line.clear();
        if (!_nextLine(line.text)) {
            _LUZOLogDebug(component, 0, __LINE__, "fetch_next_pem skipped [begin_pem_failed].");
            return false;
        }
        entry.reset(LuzoPKITextEncodedCredential::createByLoadLine(line.text, complete));
        if (complete && !entry) {
            throw LuzoRuntimeException(CLAZZ, __LINE__, "An entry is complete without an entry.");
        }
        if (!entry && line.text.rfind(ENCRYPTED_PKCS8_BEGIN, 0) == 0) {
            encryptedPKCS8_ = true;
        }
    }
    while (!complete) {
        line.clear();
        if (!_nextLine(line.text)) {
            _LUZOLogDebug(component, 0, __LINE__, "fetch_next_pem skipped [end_pem_failed_when_not_finished].");
            break;
        }
        entry->loadLine(line.text, complete);
    }
    pending_ = std::move(entry);
    _LUZOLogDebug(component, 0, __LINE__, "fetch_next_pem done (found=%p).", static_cast<void*>(pending_.get()));
    return true;
}

}  // namespace _kiv::security
