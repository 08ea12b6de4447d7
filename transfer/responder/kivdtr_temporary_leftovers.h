#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "transfer/responder/kivdtr_destination_tree.h"

namespace _kiv::driver::transfer::responder {

// The temporary files a killed run left beside its destinations. A live writer holds an exclusive
// flock on its temporary file for its whole life, so a file of the exact temporary-name pattern
// whose lock can be taken belongs to a run that is gone. Nothing is judged by name alone: a
// leftover must also be a regular file with one link, owned by this process's user.
class KivdtrTemporaryLeftovers {
public:
    static constexpr const char* CLAZZ = "_kiv::driver::transfer::responder::KivdtrTemporaryLeftovers";

    // The writer's naming words: "NONE", "RAND" (random characters of the given length joined by
    // a dot) or a literal text.
    struct Pattern {
        std::string prefix;
        std::string suffix;
        uint16_t randomPrefixLength = 0;
        uint16_t randomSuffixLength = 0;
        // Only a pattern with a random part names files of one run; a fixed name is the overwrite
        // rule's business.
        bool isRandom() const;
    };

    // True when candidate has the pattern's shape; middle gets its name part. The random parts
    // are the writer's: characters of its alphabet, no two neighbours equal, signed for the name
    // part (sign).
    static bool split(const std::string& candidate, const Pattern& pattern, std::string& middle);
    // A random run of the writer with its check characters: its last half is drawn from a hash of
    // the name part and the first half, so a file a user named in the same shape (".notes.backup")
    // is not taken for a leftover. A run shorter than two characters has no check and so never
    // names a leftover.
    static std::string sign(const std::string& middle, std::string run);
    // The name part a temporary file of name carries, cut as the writer cuts it.
    static std::string middleOf(const std::string& name, const Pattern& pattern, bool* cut = nullptr);
    // name cut so that with around more bytes it still fits in one file name; the writer's one rule.
    static std::string cutToFit(const std::string& name, size_t around, bool* cut = nullptr);

    KivdtrTemporaryLeftovers() = default;
    KivdtrTemporaryLeftovers(const KivdtrTemporaryLeftovers&) = delete;
    KivdtrTemporaryLeftovers& operator=(const KivdtrTemporaryLeftovers&) = delete;

    // Paths of the files in directory that have name's temporary-name pattern. The directory is
    // listed once per run; what is handed out is forgotten. A directory that cannot be listed has
    // none.
    std::vector<std::string> takeFor(KivdtrDestinationTree& tree, const std::string& directory,
                                     const std::string& name, const Pattern& pattern);

    // Opens the file at path and takes its lock when it is a leftover: regular, one link, owned by
    // the effective user, and no live writer holds its lock. The descriptor holds the lock; an
    // invalid one when the file is none (or is gone).
    static KivdtrDescriptor claim(KivdtrDestinationTree& tree, const std::string& path);
    // Removes each leftover of name in directory that can be claimed; the number removed.
    size_t removeFor(KivdtrDestinationTree& tree, const std::string& directory, const std::string& name,
                     const Pattern& pattern);

    // A writer holds its temporary file's name here from just before the file appears until it
    // holds the file's lock, so that a walk of the destination that lists the file in that moment
    // still knows it for a live one.
    void beginNaming(const std::string& name);
    void endNaming(const std::string& name);
    // Whether the file at path is a writer's: its name is being given here, a live writer (of this
    // run or another) holds its lock, or it is gone (renamed into place since it was listed). Not
    // for any other file, nor one that cannot be opened.
    bool isInUse(KivdtrDestinationTree& tree, const std::string& path);

    // beginNaming for a scope; nothing without leftovers.
    class Naming {
    public:
        Naming(KivdtrTemporaryLeftovers* leftovers, const std::string& path);
        ~Naming();
        Naming(const Naming&) = delete;
        Naming& operator=(const Naming&) = delete;

    private:
        KivdtrTemporaryLeftovers* leftovers_;
        std::string name_;
    };

private:
    std::mutex mutex_;
    std::mutex namingMutex_;
    std::multiset<std::string> naming_;
    // By directory: the name part of each listed candidate, with its file name.
    std::map<std::string, std::multimap<std::string, std::string>> listed_;
};

// Marks a temporary file as written by a live process: an exclusive flock on its open file, taken
// at once after creation. false when the file has no name left or another holds its lock (a
// clean-up took it between creation and lock), so the caller draws another name.
bool kivdtrMarkTemporaryLive(int fd);

}  // namespace _kiv::driver::transfer::responder
