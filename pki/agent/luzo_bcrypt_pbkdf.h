#pragma once

/* bcrypt-pbkdf: the key derivation of encrypted "openssh-key-v1" private keys. PBKDF2-like
 * rounds over a bcrypt hash built from SHA-512 and the expensive Blowfish key schedule. */

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Derives keyLength bytes (1 to 1024) from the pass phrase and salt (1 to 1 << 20 bytes) in
 * rounds (at least 1). Returns 0 on success, -1 with errno EINVAL for a bad argument or
 * ENOMEM. Every intermediate state is wiped before it returns. */
int Luzo_bcrypt_pbkdf(const char* passphrase, size_t passphraseLength, const uint8_t* salt, size_t saltLength,
                      uint8_t* key, size_t keyLength, unsigned int rounds);

#ifdef __cplusplus
}
#endif
