#pragma once

// The seed writer's shared pieces: kiv_fuzz_seeds.cpp writes the message and text seeds,
// kiv_fuzz_seeds_decoders.cpp those of the key, certificate, token, transport and operand readers,
// kiv_fuzz_seeds_settings.cpp those of the configuration file, transfer filter, transfer output record
// and file-analysis block readers, kiv_fuzz_seeds_transfer.cpp those of the transfer option readers,
// kiv_fuzz_seeds_sessions.cpp those of the session-level targets, kiv_fuzz_seeds_peer.cpp those of
// the targets of a peer's login stream and of what a negotiated session receives.

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace kiv_fuzz::seeds {

extern std::filesystem::path root;

void write(const std::string& target, const std::string& name, const std::vector<uint8_t>& bytes);
void writeText(const std::string& target, const std::string& name, const std::string& text);
// A seed its reader refuses is no seed: reported, and the run fails.
void fail(const std::string& what);

void decoderSeeds();
void settingSeeds();
void transferSeeds();
void sessionSeeds();
void peerSeeds();

}  // namespace kiv_fuzz::seeds
