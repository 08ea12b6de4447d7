#pragma once

#include <sys/time.h>

#include <cstddef>
#include <string>

namespace _kiv::driver::transfer {

// What the transfer prints per file besides its output records: the out-format line, the
// itemized-change field and the three progress lines (the system's own per-file line and the
// compatible per-file and whole-transfer lines); and the link test both halves apply under
// --safe-links.
class KivdTransferUtility {
public:
    static constexpr const char* CLAZZ = "_kiv::driver::transfer::KivdTransferUtility";

    // Number display modes of the progress lines.
    static constexpr int NUMBER_MODE_GROUPED_ = 1;
    static constexpr int NUMBER_MODE_HUMAN_READABLE_ = 7;

    // True when the format can be printed as a file starts: it is not empty and needs nothing
    // known only at the end ("%i", "%C", "%b").
    static bool needsLogOutFormatBeforeProgress(const std::string& format);

    // Whether a link's target, read from the link's folder at or below root, stays inside root all
    // the way: every ".." counts, and so does every link the way passes through inside the tree, read
    // as it stands there (at most 40); an absolute target never does. The text alone can look inside
    // and resolve outside ("x -> ." with "x/x/../../outside").
    static bool linkTargetStaysInside(const std::string& root, const std::string& folder, const std::string& target);
    // Whether a link's target climbs back up after it went down ("a/../x"): the names it went
    // down through may be links where it is made, so such a link is not safe wherever it seems
    // to lead. Only leading ".." names may climb ("./../x" climbs after ".").
    static bool linkTargetClimbsAfterDescending(const std::string& target);

    // Expands the format in one left-to-right pass (an escape's value is never read again) and
    // prints it in the name category.
    static void logOutFormat(const std::string& format, const std::string& operation, const std::string& user,
                             const std::string& name, const std::string& linkTarget, long long length,
                             long long bytes, bool isDirectory, bool isSymbolicLink, bool isDevice, bool isSpecial,
                             unsigned short mode, unsigned int uid, unsigned int gid, long modificationTime,
                             const unsigned char* checksum, size_t checksumLength, unsigned char* itemChanges);
    // The 11-character itemized-change field of a twelve-byte block; empty when byte 0 lacks 0x80.
    static std::string _makeItemChanges(bool isDirectory, bool isSymbolicLink, bool isDevice, bool isSpecial,
                                        unsigned char* block);

    static void performAnimationScpStyle(const timeval* now, const timeval* start, long long allowableShortTime,
                                         const std::string& name, long long total, long long startPosition,
                                         long long ignored, long long current, bool first, bool finished,
                                         bool& resultPrinted, bool& linePrinted);
    static void performAnimationProgress1(int numberMode, const timeval* now, const timeval* start,
                                          long long allowableShortTime, long long total, long long startPosition,
                                          long long ignored, long long current, bool first, bool finished,
                                          bool& resultPrinted, bool& linePrinted);
    static void performAnimationProgress2(int numberMode, const timeval* now, const timeval* start,
                                          long long allowableShortTime, long long expectedBytes,
                                          long long bytesAtStart, long long expectedFiles, bool totalsKnown,
                                          long long bytesDone, long long bytesThisRun, long long filesDone,
                                          bool first, bool finished, bool& resultPrinted, bool& linePrinted);
};

}  // namespace _kiv::driver::transfer
