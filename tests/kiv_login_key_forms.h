#pragma once

// Key pairs of every form a user's tools write (OpenSSH's ssh-keygen, PuTTY's puttygen), made
// afresh for a test: the private file the client reads and the public line the serving side
// lists. Header-only.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "testing/temp_dir.h"

namespace kiv_testing::login {

// Runs a shell command line of the test's own making; true when it exited 0.
inline bool shell(const std::string& command) {
    const int status = std::system((command + " >/dev/null 2>&1").c_str());
    return status != -1 && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// A key pair made by Debian's own tools: the private file the client reads and the public line
// the serving side lists.
struct MadeKey {
    std::string privatePath;
    std::string publicLine;
};

struct KeyForm {
    const char* label;
    // Whether the form carries a pass phrase the client reads: ssh-keygen's encrypted PKCS #8
    // block is not among the key texts the client recognises.
    bool readEncrypted;
    // The command that writes the private key to %k with pass phrase %p (empty for none).
    const char* make;
    // The command that writes the OpenSSH public line of %k to %k.pub, when make does not.
    const char* publicLine;
};

inline std::string filled(std::string text, const std::string& key, const std::string& passphrase) {
    for (size_t at = text.find("%k"); at != std::string::npos; at = text.find("%k", at + key.size())) {
        text.replace(at, 2, key);
    }
    for (size_t at = text.find("%p"); at != std::string::npos; at = text.find("%p", at + passphrase.size())) {
        text.replace(at, 2, passphrase);
    }
    return text;
}

inline const std::vector<KeyForm>& keyForms() {
    static const std::vector<KeyForm> forms = {
        {"rsa-openssh", true,
         "ssh-keygen -q -t rsa -b 2048 -N '%p' -f %k", ""},
        {"rsa-pem", true,
         "ssh-keygen -q -t rsa -b 2048 -m PEM -N '%p' -f %k", ""},
        {"rsa-pkcs8", false, "ssh-keygen -q -t rsa -b 2048 -m PKCS8 -N '%p' -f %k", ""},
        {"ecdsa-openssh", true,
         "ssh-keygen -q -t ecdsa -b 256 -N '%p' -f %k", ""},
        {"ecdsa-pem", true,
         "ssh-keygen -q -t ecdsa -b 256 -m PEM -N '%p' -f %k", ""},
        {"ecdsa-pkcs8", false, "ssh-keygen -q -t ecdsa -b 256 -m PKCS8 -N '%p' -f %k", ""},
        {"ed25519-openssh", true,
         "ssh-keygen -q -t ed25519 -N '%p' -f %k", ""},
        {"rsa-putty-v2", true,
         "printf '%s' '%p' > %k.pass && puttygen -q -t rsa -b 2048 --new-passphrase %k.pass "
         "--ppk-param version=2 -o %k",
         "puttygen %k --old-passphrase %k.pass -O public-openssh -o %k.pub"},
        {"ecdsa-putty-v3", true,
         "printf '%s' '%p' > %k.pass && puttygen -q -t ecdsa -b 256 --new-passphrase %k.pass "
         "--ppk-param version=3 -o %k",
         "puttygen %k --old-passphrase %k.pass -O public-openssh -o %k.pub"},
        {"ed25519-putty-v3", true,
         "printf '%s' '%p' > %k.pass && puttygen -q -t ed25519 --new-passphrase %k.pass "
         "--ppk-param version=3 -o %k",
         "puttygen %k --old-passphrase %k.pass -O public-openssh -o %k.pub"},
    };
    return forms;
}

inline MadeKey makeKey(const KeyForm& form, const std::string& directory, const std::string& passphrase) {
    MadeKey key;
    key.privatePath = directory + "/" + form.label + (passphrase.empty() ? "" : "-locked");
    EXPECT_TRUE(shell(filled(form.make, key.privatePath, passphrase))) << form.label;
    if (*form.publicLine != '\0') {
        EXPECT_TRUE(shell(filled(form.publicLine, key.privatePath, passphrase))) << form.label;
    }
    ::chmod(key.privatePath.c_str(), 0600);
    key.publicLine = kiv_testing::TempDir::read(key.privatePath + ".pub");
    EXPECT_FALSE(key.publicLine.empty()) << form.label;
    return key;
}

}  // namespace kiv_testing::login
