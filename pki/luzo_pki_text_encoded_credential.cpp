/*
 * Collects the text of a key, certificate or revocation list line by line until its end line
 * arrives. createByLoadLine looks at a first line, picks the label and the form, and hands out an
 * object that already holds that line; the caller then feeds loadLine until complete turns true.
 * The form chosen at the start decides what counts as the end line. Lines are stored as given,
 * while the first line is recognized on a copy trimmed at the right. The stored text may be a
 * private key, so its buffer is wiped when it is outgrown and on destruction.
 */
#include "pki/luzo_pki_text_encoded_credential.h"

#include <openssl/crypto.h>

#include <algorithm>
#include <new>

#include "foundation/rt/exceptions.h"
#include "foundation/rt/text.h"

namespace luzo::security {

using ::luzo::_rt::LuzoIllegalStateException;
using ::luzo::_rt::LuzoStdException;

const std::string LuzoPKITextEncodedCredential::SIG_PRIVATE_KEY_ = "PRIVATE KEY";
const std::string LuzoPKITextEncodedCredential::SIG_RSA_PRIVATE_KEY_ = "RSA PRIVATE KEY";
const std::string LuzoPKITextEncodedCredential::SIG_EC_PRIVATE_KEY_ = "EC PRIVATE KEY";
const std::string LuzoPKITextEncodedCredential::SIG_OPENSSH_PRIVATE_KEY_ = "OPENSSH PRIVATE KEY";
const std::string LuzoPKITextEncodedCredential::SIG_PUTTY_PRIVATE_KEY_2_ = "PuTTY-User-Key-File-2";
const std::string LuzoPKITextEncodedCredential::SIG_PUTTY_PRIVATE_KEY_3_ = "PuTTY-User-Key-File-3";
const std::string LuzoPKITextEncodedCredential::SIG_PUBLIC_KEY_ = "PUBLIC KEY";
const std::string LuzoPKITextEncodedCredential::SIG_RSA_PUBLIC_KEY_ = "RSA PUBLIC KEY";
const std::string LuzoPKITextEncodedCredential::SIG_OPENSSH_RFC4253_KEY_ = "OPENSSH RFC4253 KEY";
const std::string LuzoPKITextEncodedCredential::SIG_SSH2_PUBLIC_KEY_ = "SSH2 PUBLIC KEY";
const std::string LuzoPKITextEncodedCredential::SIG_CERT_ = "CERTIFICATE";
const std::string LuzoPKITextEncodedCredential::SIG_TRUSTED_CERT_ = "TRUSTED CERTIFICATE";
const std::string LuzoPKITextEncodedCredential::SIG_X509_CRL_ = "X509 CRL";

namespace {

const char* const PEM_BEGIN = "-----BEGIN ";
const char* const PEM_END = "-----END ";
const char* const PEM_DASHES = "-----";
const char* const RFC4716_BEGIN = "---- BEGIN SSH2 PUBLIC KEY ----";
const char* const RFC4716_END = "---- END SSH2 PUBLIC KEY ----";
const char* const PUTTY_END = "Private-MAC:";

// The key types a one-line public key may begin with.
const char* const ONE_LINE_TYPES[] = {"ssh-rsa", "ssh-ed25519", "ecdsa-sha2-nistp256", "ecdsa-sha2-nistp384",
                                      "ecdsa-sha2-nistp521"};

bool startsWith(const std::string& text, const std::string& prefix) {
    return text.size() >= prefix.size() && text.compare(0, prefix.size(), prefix) == 0;
}

// Lines are compared without the blanks a text editor may leave behind them.
std::string trimmedRight(const std::string& line) {
    size_t end = line.find_last_not_of(" \t\r\n");
    return end == std::string::npos ? std::string() : line.substr(0, end + 1);
}

// Labels that may stand between the dashes of a PEM first line. The PuTTY, RFC 4716 and one-line
// kinds are absent because createByLoadLine knows them by other marks. The entries are addresses,
// so filling the table reads none of the strings.
const std::string* pemLabels[] = {
    &LuzoPKITextEncodedCredential::SIG_PRIVATE_KEY_,     &LuzoPKITextEncodedCredential::SIG_RSA_PRIVATE_KEY_,
    &LuzoPKITextEncodedCredential::SIG_EC_PRIVATE_KEY_,  &LuzoPKITextEncodedCredential::SIG_OPENSSH_PRIVATE_KEY_,
    &LuzoPKITextEncodedCredential::SIG_PUBLIC_KEY_,      &LuzoPKITextEncodedCredential::SIG_RSA_PUBLIC_KEY_,
    &LuzoPKITextEncodedCredential::SIG_CERT_,            &LuzoPKITextEncodedCredential::SIG_TRUSTED_CERT_,
    &LuzoPKITextEncodedCredential::SIG_X509_CRL_,
};

}  // namespace

LuzoPKITextEncodedCredential::LuzoPKITextEncodedCredential(const std::string& signature, Form form)
    : signature_(signature), form_(form) {}

LuzoPKITextEncodedCredential::~LuzoPKITextEncodedCredential() {
    if (!content_.empty()) {
        OPENSSL_cleanse(content_.data(), content_.size());
    }
}

LuzoPKITextEncodedCredential* LuzoPKITextEncodedCredential::createByLoadLine(const std::string& line,
                                                                           bool& complete) {
    complete = false;
    const std::string trimmed = trimmedRight(line);
    const std::string* signature = nullptr;
    Form form = Form::PEM;
    try {
        // A line that begins like PEM but has a label outside the table, such as "-----BEGIN
        // FOO-----", gives null; the other branches are not tried.
        if (startsWith(trimmed, PEM_BEGIN)) {
            for (const std::string* label : pemLabels) {
                // The whole line is compared, so the order of the table does not matter and
                // "PRIVATE KEY" cannot match a line that says "RSA PRIVATE KEY".
                if (trimmed == PEM_BEGIN + *label + PEM_DASHES) {
                    signature = label;
                    break;
                }
            }
        } else if (trimmed == RFC4716_BEGIN) {
            signature = &SIG_SSH2_PUBLIC_KEY_;
            form = Form::RFC4716;
        } else if (startsWith(trimmed, SIG_PUTTY_PRIVATE_KEY_2_ + ":")) {
            signature = &SIG_PUTTY_PRIVATE_KEY_2_;
            form = Form::PUTTY;
        } else if (startsWith(trimmed, SIG_PUTTY_PRIVATE_KEY_3_ + ":")) {
            signature = &SIG_PUTTY_PRIVATE_KEY_3_;
            form = Form::PUTTY;
        } else {
            for (const char* type : ONE_LINE_TYPES) {
                const std::string prefix = type;
                // A blank must follow the type: "ssh-rsa AAAA" is taken, but "ssh-rsa" alone or a
                // longer word that merely begins with it is not.
                if (startsWith(trimmed, prefix) && trimmed.size() > prefix.size() &&
                    (trimmed[prefix.size()] == ' ' || trimmed[prefix.size()] == '\t')) {
                    signature = &SIG_OPENSSH_RFC4253_KEY_;
                    form = Form::ONE_LINE;
                    break;
                }
            }
        }
        if (signature == nullptr) {
            return nullptr;
        }
        auto* credential = new LuzoPKITextEncodedCredential(*signature, form);
        try {
            // The untrimmed line is stored. If that fails, the caller has no pointer yet, so the
            // object is deleted here before the exception goes on.
            credential->_append(line);
        } catch (...) {
            delete credential;
            throw;
        }
        // A one-line key has no end line to wait for, so it is complete at once and loadLine
        // refuses further lines.
        credential->complete_ = form == Form::ONE_LINE;
        complete = credential->complete_;
        return credential;
    } catch (const std::bad_alloc& e) {
        throw LuzoStdException(CLAZZ, __LINE__, e);
    }
}

void LuzoPKITextEncodedCredential::loadLine(const std::string& line, bool& complete) {
    if (complete_) {
        throw LuzoIllegalStateException(CLAZZ, __LINE__, "The text is already complete.");
    }
    // The end line is part of the text, so it is stored before it is tested.
    _append(line);
    complete_ = _isEndLine(line);
    complete = complete_;
}

bool LuzoPKITextEncodedCredential::hasSignature(const std::string& kind) const {
    return ::luzo::_rt::tcscasecmp(signature_.c_str(), kind.c_str()) == 0;
}

void LuzoPKITextEncodedCredential::_append(const std::string& line) {
    // A string that grows moves its bytes to a new buffer; the old one must not keep the key
    // behind, so growth is done here, wiping the old buffer, and in doubling steps.
    try {
        // The extra byte is for the line feed. With a capacity of 100, 90 bytes held and a line of
        // 20, needed is 111 and room for 200 is reserved.
        const size_t needed = content_.size() + line.size() + 1;
        if (needed > content_.capacity()) {
            std::string grown;
            grown.reserve(std::max(needed, 2 * content_.capacity()));
            grown.append(content_);
            if (!content_.empty()) {
                // The old buffer is wiped after its bytes are copied and before the swap, because
                // grown then takes it over and releases it at the end of the block.
                OPENSSL_cleanse(content_.data(), content_.size());
            }
            content_.swap(grown);
        }
        // The capacity now suffices for both calls, so the string does not reallocate on its own
        // and leave an unwiped copy behind.
        content_.append(line).push_back('\n');
    } catch (const std::bad_alloc& e) {
        throw LuzoStdException(CLAZZ, __LINE__, e);
    }
}

bool LuzoPKITextEncodedCredential::_isEndLine(const std::string& line) const {
    switch (form_) {
        case Form::PEM:
            // The end label must be that of the first line: a text begun as "EC PRIVATE KEY" is
            // not ended by "-----END PRIVATE KEY-----".
            return trimmedRight(line) == PEM_END + signature_ + PEM_DASHES;
        case Form::RFC4716:
            return trimmedRight(line) == RFC4716_END;
        case Form::PUTTY:
            // The MAC value follows on the same line, so only the start is compared.
            return startsWith(line, PUTTY_END);
        case Form::ONE_LINE:
            return true;
    }
    return true;
}

}  // namespace luzo::security
