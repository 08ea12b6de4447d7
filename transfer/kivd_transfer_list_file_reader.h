#pragma once

#include <cstdio>
#include <string>

namespace _kiv::driver::transfer {

// Reads a list file (or standard input for "-") for the filter-list and files-from readers.
// A filter list goes line by line through the runtime's line reader in chunks of at most 127
// bytes, the text of a chunk ending at its first carriage return, line feed or NUL byte, so a
// CRLF end is dropped and lines of any length come whole. A files-from list goes entry by
// entry (readEntry). Nothing else is interpreted. A stop signal ends a read that waits, or a list
// that never ends, as a KivpException of reason APPLICATION_ABORTED.
class KivdTransferListFileReader {
public:
    static constexpr const char* CLAZZ = "_kiv::driver::transfer::KivdTransferListFileReader";
    static constexpr int BUFFER_SIZE = 128;

    // Opens the list; "-" (in any case) is standard input. A list that cannot be opened is a
    // LuzoFileNotFoundException naming clazz, without the path.
    KivdTransferListFileReader(const std::string& path, const char* clazz);
    // Reads a list already opened (the reader owns the descriptor from here on, closed on a
    // failure too); path only names it.
    KivdTransferListFileReader(int descriptor, const std::string& path, const char* clazz);
    // Closes the stream. Standard input is closed for the rest of the process: its descriptor
    // is pointed at /dev/null so it is never reused, and later readers of "-" find nothing.
    ~KivdTransferListFileReader();
    KivdTransferListFileReader(const KivdTransferListFileReader&) = delete;
    KivdTransferListFileReader& operator=(const KivdTransferListFileReader&) = delete;

    // The next line without its line end, empty lines included; false once the stream has
    // ended. A stream that is not open is an illegal state naming the owner's class.
    bool readLine(std::string& line);
    // The next entry of a list of names: a NUL byte ends it as a line feed does (no name holds
    // one, and "-0" lists are made so), and a carriage return ends its text. False once the
    // stream has ended.
    bool readEntry(std::string& entry);

    const std::string& getPath() const { return path_; }

    static bool isStandardInput(const std::string& path);

private:
    // False once the stream has ended; a stream that is not open is an illegal state.
    bool _readable() const;
    // Raises once the stream ended on a read error rather than at its end.
    void _failIfUnread() const;

    std::string path_;
    const char* clazz_;
    FILE* opened_ = nullptr;  // the named file; stream_ reads its descriptor
    // Reads in slices that end on a stop signal (standard input's descriptor for "-").
    FILE* stream_ = nullptr;
    bool standardInput_ = false;
    bool ended_ = false;
    char buffer_[BUFFER_SIZE] = {};
};

}  // namespace _kiv::driver::transfer
