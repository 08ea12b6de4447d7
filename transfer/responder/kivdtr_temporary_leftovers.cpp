/*
 * Finds and removes temporary files that a killed run left in a directory, and tells them from
 * files still being written. Names are checked first: split takes a candidate apart by the naming
 * pattern and recomputes the check characters in its random run. Files are checked second: claim
 * opens the candidate and takes its flock, which fails while a writer holds it. removeFor joins
 * the two steps and keeps the lock until the unlink is done. On the writer's side, Naming covers
 * the moment before the lock exists and kivdtrMarkTemporaryLive takes it; isInUse consults both.
 */
#include "transfer/responder/kivdtr_temporary_leftovers.h"

#include <fcntl.h>
#include <strings.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <xxhash.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "foundation/log/luzo_log.h"
#include "foundation/rt/exceptions.h"
#include "transfer/responder/kivdtr_file_writer.h"

namespace _kiv::driver::transfer::responder {

namespace lr = ::luzo::_rt;

namespace {

using Tree = KivdtrDestinationTree;

constexpr size_t MAX_NAME_LENGTH_ = 255;

// Case does not matter, so "rand" draws a random run just as "RAND" does.
bool isWord(const std::string& text, const char* word) { return ::strcasecmp(text.c_str(), word) == 0; }

// The length of a naming part: a literal, or a random run with its joining dot.
size_t partLength(const std::string& word, uint16_t randomLength) {
    if (isWord(word, "NONE")) {
        return 0;
    }
    if (isWord(word, "RAND")) {
        // The dot counts as part of the run: a random length of 6 takes 7 bytes of the name.
        return static_cast<size_t>(randomLength) + 1;
    }
    return word.size();
}

bool isRandomRun(const std::string& text, size_t at, size_t length) {
    // A "RAND" word with length 0 therefore matches no file.
    if (length == 0) {
        return false;
    }
    for (size_t i = at; i < at + length; ++i) {
        const char c = text[i];
        // strchr also finds the terminating NUL of the alphabet, so a NUL in the text needs its
        // own test.
        if (std::strchr(KivdtrFileWriter::TEMPORARY_NAME_ALPHABET_, c) == nullptr || c == '\0') {
            return false;
        }
        // The first character has no neighbour inside the run; what stands before it is the dot or
        // nothing.
        if (i > at && text[i - 1] == c) {
            return false;
        }
    }
    return true;
}

// The part at the front (prefix) or at the back (suffix) of candidate, as the word names it.
bool hasPart(const std::string& candidate, const std::string& word, uint16_t randomLength, bool front) {
    const size_t length = partLength(word, randomLength);
    if (length == 0) {
        return true;
    }
    // Relies on split having checked that candidate is longer than both parts, or the subtraction
    // would wrap. For ".a.txt.aBcDeF" (13 bytes) and a suffix of 7, at is 6: the dot is at 6 and
    // the run fills 7 to 12.
    const size_t at = front ? 0 : candidate.size() - length;
    if (!isWord(word, "RAND")) {
        return candidate.compare(at, length, word) == 0;
    }
    // A random prefix is followed by its dot, a random suffix preceded by it.
    const size_t dot = front ? at + randomLength : at;
    const size_t run = front ? at : at + 1;
    return candidate[dot] == '.' && isRandomRun(candidate, run, randomLength);
}

}  // namespace

std::string KivdtrTemporaryLeftovers::sign(const std::string& middle, std::string run) {
    // The first half is rounded up: a run of 6 keeps 3 characters and gets 3 check characters, a
    // run of 5 keeps 3 and gets 2. A run of 1 comes back unchanged, which is why split refuses
    // runs under 2.
    const size_t drawn = run.size() - run.size() / 2;
    std::string input = middle;
    // The NUL keeps name part and run apart, so "ab" with "c" and "a" with "bc" hash differently.
    input.push_back('\0');
    input.append(run, 0, drawn);
    const char* const alphabet = KivdtrFileWriter::TEMPORARY_NAME_ALPHABET_;
    for (size_t i = drawn; i < run.size(); ++i) {
        // The position is the hash seed, so each check character gets its own hash of the same
        // input.
        size_t index = static_cast<size_t>(XXH64(input.data(), input.size(), i) % 62);
        // Kept apart from its neighbour, as every random character is.
        if (alphabet[index] == run[i - 1]) {
            index = (index + 1) % 62;
        }
        run[i] = alphabet[index];
    }
    return run;
}

bool KivdtrTemporaryLeftovers::Pattern::isRandom() const { return isWord(prefix, "RAND") || isWord(suffix, "RAND"); }

bool KivdtrTemporaryLeftovers::split(const std::string& candidate, const Pattern& pattern, std::string& middle) {
    const size_t front = partLength(pattern.prefix, pattern.randomPrefixLength);
    const size_t back = partLength(pattern.suffix, pattern.randomSuffixLength);
    // With <=, at least one byte must remain for the name part. This has to come before hasPart,
    // which counts back from the end.
    if (candidate.size() <= front + back || candidate.size() > MAX_NAME_LENGTH_) {
        return false;
    }
    if (!hasPart(candidate, pattern.prefix, pattern.randomPrefixLength, true) ||
        !hasPart(candidate, pattern.suffix, pattern.randomSuffixLength, false)) {
        return false;
    }
    middle = candidate.substr(front, candidate.size() - front - back);
    // sign leaves the first half alone, so signing a genuine run again gives the same run; a
    // difference can only lie in the check half.
    const auto signedFor = [&middle](const std::string& run) { return run.size() >= 2 && sign(middle, run) == run; };
    if (isWord(pattern.prefix, "RAND") && !signedFor(candidate.substr(0, pattern.randomPrefixLength))) {
        return false;
    }
    return !isWord(pattern.suffix, "RAND") ||
           signedFor(candidate.substr(candidate.size() - pattern.randomSuffixLength));
}

std::string KivdtrTemporaryLeftovers::middleOf(const std::string& name, const Pattern& pattern, bool* cut) {
    const size_t around =
        partLength(pattern.prefix, pattern.randomPrefixLength) + partLength(pattern.suffix, pattern.randomSuffixLength);
    return cutToFit(name, around, cut);
}

std::string KivdtrTemporaryLeftovers::cutToFit(const std::string& name, size_t around, bool* cut) {
    const bool shortened = around + name.size() > MAX_NAME_LENGTH_;
    if (cut != nullptr) {
        *cut = shortened;
    }
    // A name of 260 bytes with 8 around it is cut to 247. The min stops the subtraction from
    // wrapping when around alone exceeds 255; the name is then empty.
    return shortened ? name.substr(0, MAX_NAME_LENGTH_ - std::min(MAX_NAME_LENGTH_, around)) : name;
}

std::vector<std::string> KivdtrTemporaryLeftovers::takeFor(KivdtrDestinationTree& tree, const std::string& directory,
                                                           const std::string& name, const Pattern& pattern) {
    std::vector<std::string> paths;
    if (!pattern.isRandom()) {
        return paths;
    }
    // Held during the listing too, so two threads asking for one directory do not both read it.
    std::lock_guard<std::mutex> lock(mutex_);
    // The key is the directory alone: the candidates kept are those that fit the pattern of the
    // first call for it.
    auto found = listed_.find(directory);
    if (found == listed_.end()) {
        std::multimap<std::string, std::string> candidates;
        try {
            for (const std::string& file : tree.list(directory)) {
                std::string middle;
                if (split(file, pattern, middle)) {
                    candidates.emplace(middle, file);
                }
            }
        } catch (const lr::LuzoException& e) {
            _LUZOLogDebug(CLAZZ, 0, __LINE__, "take_for not_listed (%s) %s", directory.c_str(), e.what());
        }
        // Stored even after a failed listing, so that directory is not tried again.
        found = listed_.emplace(directory, std::move(candidates)).first;
    }
    auto range = found->second.equal_range(middleOf(name, pattern));
    for (auto it = range.first; it != range.second; ++it) {
        paths.push_back(Tree::join(directory, it->second));
    }
    // Forgotten whether or not the caller manages to claim them; a second call for the same name
    // returns nothing.
    found->second.erase(range.first, range.second);
    return paths;
}

KivdtrDescriptor KivdtrTemporaryLeftovers::claim(KivdtrDestinationTree& tree, const std::string& path) {
    try {
        struct stat named {};
        // lstat does not follow a symbolic link, so a link is refused here as not regular.
        if (!tree.lstat(path, named) || !S_ISREG(named.st_mode) || named.st_nlink != 1 ||
            named.st_uid != ::geteuid()) {
            return KivdtrDescriptor();
        }
        const Tree::Place place = tree.locate(path);
        // Not blocking: what stands at the name may have become a FIFO since it was looked at.
        KivdtrDescriptor file(::openat(place.directory->descriptor(), place.name.c_str(),
                                       O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
        // Device and inode must match what lstat saw, otherwise the name was given to another file
        // between the two calls.
        struct stat opened {};
        if (!file.valid() || ::fstat(file.get(), &opened) != 0 || opened.st_ino != named.st_ino ||
            opened.st_dev != named.st_dev || !S_ISREG(opened.st_mode)) {
            return KivdtrDescriptor();
        }
        if (::flock(file.get(), LOCK_EX | LOCK_NB) != 0) {
            _LUZOLogDebug(CLAZZ, 0, __LINE__, "claim skipped [live_writer] (%s).", path.c_str());
            return KivdtrDescriptor();
        }
        return file;
    } catch (const lr::LuzoException& e) {
        _LUZOLogDebug(CLAZZ, 0, __LINE__, "claim skipped (%s) %s", path.c_str(), e.what());
        return KivdtrDescriptor();
    }
}

size_t KivdtrTemporaryLeftovers::removeFor(KivdtrDestinationTree& tree, const std::string& directory,
                                           const std::string& name, const Pattern& pattern) {
    size_t removed = 0;
    for (const std::string& path : takeFor(tree, directory, name, pattern)) {
        // Must outlive the remove below: while this lock is held, a writer that just created the
        // file fails to mark it live and draws another name.
        const KivdtrDescriptor held = claim(tree, path);
        if (!held.valid()) {
            continue;
        }
        try {
            if (tree.remove(path, false)) {
                ++removed;
                _LUZOLogDebug(CLAZZ, 0, __LINE__, "remove_for removed (%s).", path.c_str());
            }
        } catch (const lr::LuzoException& e) {
            _LUZOLogDebug(CLAZZ, 0, __LINE__, "remove_for not_removed (%s) %s", path.c_str(), e.what());
        }
    }
    return removed;
}

void KivdtrTemporaryLeftovers::beginNaming(const std::string& name) {
    std::lock_guard<std::mutex> lock(namingMutex_);
    naming_.insert(name);
}

void KivdtrTemporaryLeftovers::endNaming(const std::string& name) {
    std::lock_guard<std::mutex> lock(namingMutex_);
    // Erases one entry by iterator; erasing by key would also drop the entry of another writer
    // using the same file name in a different directory.
    const auto found = naming_.find(name);
    if (found != naming_.end()) {
        naming_.erase(found);
    }
}

bool KivdtrTemporaryLeftovers::isInUse(KivdtrDestinationTree& tree, const std::string& path) {
    {
        std::lock_guard<std::mutex> lock(namingMutex_);
        // Only the last path component is compared, so an equal name in any directory counts as in
        // use.
        if (naming_.count(Tree::nameOf(path)) != 0) {
            return true;
        }
    }
    try {
        struct stat named {};
        if (!tree.lstat(path, named)) {
            return true;
        }
        if (!S_ISREG(named.st_mode)) {
            return false;
        }
        const Tree::Place place = tree.locate(path);
        // flock belongs to the open file, so this separate open also meets the lock of a writer in
        // this same process.
        const KivdtrDescriptor file(::openat(place.directory->descriptor(), place.name.c_str(),
                                             O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
        if (!file.valid()) {
            // The file vanished between lstat and open, which counts as in use just as a failed
            // lstat does.
            return errno == ENOENT;
        }
        // A shared lock, let go with the descriptor: a writer's exclusive one refuses it.
        return ::flock(file.get(), LOCK_SH | LOCK_NB) != 0 && errno == EWOULDBLOCK;
    } catch (const lr::LuzoException& e) {
        _LUZOLogDebug(CLAZZ, 0, __LINE__, "is_live not_known (%s) %s", path.c_str(), e.what());
        return false;
    }
}

// Construct it before the file is created and let it end only after the lock is taken; otherwise
// isInUse could see the new file as a leftover.
KivdtrTemporaryLeftovers::Naming::Naming(KivdtrTemporaryLeftovers* leftovers, const std::string& path)
    : leftovers_(leftovers), name_(Tree::nameOf(path)) {
    if (leftovers_ != nullptr) {
        leftovers_->beginNaming(name_);
    }
}

KivdtrTemporaryLeftovers::Naming::~Naming() {
    if (leftovers_ != nullptr) {
        leftovers_->endNaming(name_);
    }
}

bool kivdtrMarkTemporaryLive(int fd) {
    // Lock first, then look at the link count: once the lock is held no claim can succeed, so the
    // count cannot drop through a clean-up afterwards.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        return false;
    }
    // A clean-up only ever unlinks what it claims, so a file that still has a link still has its
    // name: no look-up by name is needed.
    struct stat opened {};
    return ::fstat(fd, &opened) == 0 && opened.st_nlink > 0;
}

}  // namespace _kiv::driver::transfer::responder
