#pragma once

#include <string>

namespace luzo::security {

// One key, certificate or revocation list text read line by line: PEM blocks, OpenSSH and
// PuTTY private keys, one-line OpenSSH and RFC 4716 public keys. The kind is the label of
// the text's first line. The text may be a private key, so it is wiped when it goes.
class LuzoPKITextEncodedCredential {
public:
    static constexpr const char* CLAZZ = "luzo::security::LuzoPKITextEncodedCredential";

    static const std::string SIG_PRIVATE_KEY_;          // "PRIVATE KEY"
    static const std::string SIG_RSA_PRIVATE_KEY_;      // "RSA PRIVATE KEY"
    static const std::string SIG_EC_PRIVATE_KEY_;       // "EC PRIVATE KEY"
    static const std::string SIG_OPENSSH_PRIVATE_KEY_;  // "OPENSSH PRIVATE KEY"
    static const std::string SIG_PUTTY_PRIVATE_KEY_2_;  // "PuTTY-User-Key-File-2"
    static const std::string SIG_PUTTY_PRIVATE_KEY_3_;  // "PuTTY-User-Key-File-3"
    static const std::string SIG_PUBLIC_KEY_;           // "PUBLIC KEY"
    static const std::string SIG_RSA_PUBLIC_KEY_;       // "RSA PUBLIC KEY"
    static const std::string SIG_OPENSSH_RFC4253_KEY_;  // "OPENSSH RFC4253 KEY"
    static const std::string SIG_SSH2_PUBLIC_KEY_;      // "SSH2 PUBLIC KEY"
    static const std::string SIG_CERT_;                 // "CERTIFICATE"
    static const std::string SIG_TRUSTED_CERT_;         // "TRUSTED CERTIFICATE"
    static const std::string SIG_X509_CRL_;             // "X509 CRL"

    // A new credential owned by the caller when the line is the first line of a known text,
    // else null; complete is set when the text ends at that line. A one-line key counts only
    // when the line begins with its key type (a line with options in front is no entry).
    static LuzoPKITextEncodedCredential* createByLoadLine(const std::string& line, bool& complete);

    LuzoPKITextEncodedCredential(const LuzoPKITextEncodedCredential&) = delete;
    LuzoPKITextEncodedCredential& operator=(const LuzoPKITextEncodedCredential&) = delete;
    virtual ~LuzoPKITextEncodedCredential();

    // Appends the next line; complete is set at the text's end line. A complete text takes no
    // more lines (LuzoIllegalStateException).
    void loadLine(const std::string& line, bool& complete);

    bool isComplete() const { return complete_; }
    // Whether the kind is the given one, without regard to case.
    bool hasSignature(const std::string& kind) const;
    // The whole text, each line ended by a line feed.
    const std::string& getContent() const { return content_; }
    const std::string& getSignature() const { return signature_; }

private:
    enum class Form { PEM, RFC4716, PUTTY, ONE_LINE };

    LuzoPKITextEncodedCredential(const std::string& signature, Form form);
    void _append(const std::string& line);
    bool _isEndLine(const std::string& line) const;

    std::string signature_;
    Form form_;
    std::string content_;
    bool complete_ = false;
};

}  // namespace luzo::security
