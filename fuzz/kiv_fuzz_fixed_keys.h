#pragma once

// The fixed key pairs of the token target: its harness verifies with the public halves, and the
// seed writer signs with the private halves (in an identity file and through ssh-agent), so that
// seeded responses reach a successful verification. Test keys; they protect nothing.

namespace kiv_fuzz {

inline constexpr const char* FIXED_ED25519_PRIVATE =
    "-----BEGIN OPENSSH PRIVATE KEY-----\n"
    "b3BlbnNzaC1rZXktdjEAAAAABG5vbmUAAAAEbm9uZQAAAAAAAAABAAAAMwAAAAtzc2gtZW\n"
    "QyNTUxOQAAACCxob4FsbeYvMXBOusMtuD2M1JyfPgBKozyvo0usaS5xAAAAIiY/2jTmP9o\n"
    "0wAAAAtzc2gtZWQyNTUxOQAAACCxob4FsbeYvMXBOusMtuD2M1JyfPgBKozyvo0usaS5xA\n"
    "AAAECzELt/OkXQYxpMcsUqTNCfAX6noLU/33mjUPFx/UrxsLGhvgWxt5i8xcE66wy24PYz\n"
    "UnJ8+AEqjPK+jS6xpLnEAAAABGZ1enoB\n"
    "-----END OPENSSH PRIVATE KEY-----\n";
inline constexpr const char* FIXED_ED25519_PUBLIC = "ssh-ed25519 AAAAC3NzaC1lZDI1NTE5AAAAILGhvgWxt5i8xcE66wy24PYzUnJ8+AEqjPK+jS6xpLnE fuzz\n";

inline constexpr const char* FIXED_ECDSA256_PRIVATE =
    "-----BEGIN OPENSSH PRIVATE KEY-----\n"
    "b3BlbnNzaC1rZXktdjEAAAAABG5vbmUAAAAEbm9uZQAAAAAAAAABAAAAaAAAABNlY2RzYS\n"
    "1zaGEyLW5pc3RwMjU2AAAACG5pc3RwMjU2AAAAQQSRsE+FIs7ZU8rDP0rC2GJ1Ns6I16tK\n"
    "OJgKZEDhaWdfiQDJaN3H2/III7oChvkM9ERIV0Idub1RY3G0icMlWJgmAAAAoNeQ+ITXkP\n"
    "iEAAAAE2VjZHNhLXNoYTItbmlzdHAyNTYAAAAIbmlzdHAyNTYAAABBBJGwT4UiztlTysM/\n"
    "SsLYYnU2zojXq0o4mApkQOFpZ1+JAMlo3cfb8ggjugKG+Qz0REhXQh25vVFjcbSJwyVYmC\n"
    "YAAAAhAKOeCSiRxcb8F7QyA86UOgAIhTnjjRcp7qGsgl17UgakAAAABGZ1enoBAgM=\n"
    "-----END OPENSSH PRIVATE KEY-----\n";
inline constexpr const char* FIXED_ECDSA256_PUBLIC = "ecdsa-sha2-nistp256 AAAAE2VjZHNhLXNoYTItbmlzdHAyNTYAAAAIbmlzdHAyNTYAAABBBJGwT4UiztlTysM/SsLYYnU2zojXq0o4mApkQOFpZ1+JAMlo3cfb8ggjugKG+Qz0REhXQh25vVFjcbSJwyVYmCY= fuzz\n";

// The pass phrase of the encrypted key text seeds, which the key text target tries (ssh-keygen
// wants five characters at least).
inline constexpr const char* KEY_TEXT_PASSPHRASE = "fuzz-x";

// The session key of the join proof target: its harness validates with it, and the seed writer
// makes its proofs with it.
inline constexpr unsigned char FIXED_SESSION_KEY[32] = {
    0x6b, 0x69, 0x76, 0x2d, 0x66, 0x75, 0x7a, 0x7a, 0x2d, 0x73, 0x65, 0x73, 0x73, 0x69, 0x6f, 0x6e,
    0x2d, 0x6b, 0x65, 0x79, 0x2d, 0x6f, 0x66, 0x2d, 0x33, 0x32, 0x2d, 0x62, 0x79, 0x74, 0x65, 0x73};

}  // namespace kiv_fuzz
