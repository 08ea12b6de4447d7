#pragma once

#include <cstdio>
#include <memory>
#include <sstream>
#include <string>

#include "pki/luzo_pki_text_encoded_credential.h"

namespace _kiv::security {

// Walks a file or an in-memory text entry by entry for KivsX509File and KivsKeyFile: lines
// outside entries are skipped, an entry takes lines until it is complete or the text ends.
class KivsPEMEntryReader {
public:
    static constexpr const char* CLAZZ = "_kiv::security::KivsPEMEntryReader";
    static constexpr int LINE_BUFFER_SIZE = 128;  // the read size; lines are read whole

    // Reads the file at path, opened on first use.
    explicit KivsPEMEntryReader(const std::string& path);
    // Reads the text.
    KivsPEMEntryReader(const std::string& text, bool);
    KivsPEMEntryReader(const KivsPEMEntryReader&) = delete;
    KivsPEMEntryReader& operator=(const KivsPEMEntryReader&) = delete;
    ~KivsPEMEntryReader();

    // True when an entry is pending or the next one could be read (an incomplete last entry
    // stays pending).
    bool fetch(const char* component);
    ::luzo::security::LuzoPKITextEncodedCredential* pending() const { return pending_.get(); }
    // Hands over the pending entry (null when there is none).
    ::luzo::security::LuzoPKITextEncodedCredential* release() { return pending_.release(); }
    void drop() { pending_.reset(); }
    // The error number of a file that could not be opened or read; 0 when none came up.
    int error() const { return error_; }
    // Whether a line outside the entries opened an encrypted PKCS #8 block, a form no entry takes.
    bool sawEncryptedPKCS8() const { return encryptedPKCS8_; }

private:
    bool _nextLine(std::string& line);

    std::string path_;
    FILE* file_ = nullptr;
    bool openTried_ = false;
    bool fromText_ = false;
    std::string text_;
    std::unique_ptr<std::istringstream> stream_;
    bool ended_ = false;
    int error_ = 0;
    bool encryptedPKCS8_ = false;
    char buffer_[LINE_BUFFER_SIZE] = {0};
    std::unique_ptr<::luzo::security::LuzoPKITextEncodedCredential> pending_;
};

}  // namespace _kiv::security
