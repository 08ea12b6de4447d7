#include "transfer/kivd_transfer_list_file_reader.h"

#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <new>

#include "foundation/io/io_exceptions.h"
#include "foundation/rt/exceptions.h"
#include "foundation/rt/reasons.h"
#include "protocol/messages/kivp_exception.h"
#include "runtime/kiv_text.h"
#include "runtime/std/kiv_std_stoppable_stream.h"

namespace _kiv::driver::transfer {

namespace {

// Set once a reader of standard input has closed it.
std::atomic<bool> g_standardInputClosed{false};

}  // namespace

bool KivdTransferListFileReader::isStandardInput(const std::string& path) {
    return ::_kiv::_rt::tcscasecmp(path.c_str(), "-") == 0;
}

KivdTransferListFileReader::KivdTransferListFileReader(const std::string& path, const char* clazz)
    : path_(path), clazz_(clazz != nullptr ? clazz : CLAZZ) {
    if (isStandardInput(path_)) {
        standardInput_ = true;
        if (g_standardInputClosed.load()) {
            ended_ = true;
            return;
        }
        stream_ = ::_kiv::_std::openStoppableStream(fileno(stdin), false);
    } else {
        opened_ = ::_kiv::_std::tfopen(path_.c_str(), "r");
        if (opened_ == nullptr) {
            throw ::luzo::io::LuzoFileNotFoundException(clazz_, __LINE__);
        }
        stream_ = ::_kiv::_std::openStoppableStream(fileno(opened_), false);
    }
    if (stream_ == nullptr) {
        if (opened_ != nullptr) {
            std::fclose(opened_);
        }
        throw ::luzo::_rt::LuzoStdException(clazz_, __LINE__, std::bad_alloc());
    }
}

KivdTransferListFileReader::KivdTransferListFileReader(int descriptor, const std::string& path, const char* clazz)
    : path_(path), clazz_(clazz != nullptr ? clazz : CLAZZ) {
    opened_ = descriptor >= 0 ? ::fdopen(descriptor, "r") : nullptr;
    if (opened_ == nullptr) {
        if (descriptor >= 0) {
            ::close(descriptor);
        }
        throw ::luzo::io::LuzoFileNotFoundException(clazz_, __LINE__);
    }
    stream_ = ::_kiv::_std::openStoppableStream(fileno(opened_), false);
    if (stream_ == nullptr) {
        std::fclose(opened_);
        throw ::luzo::_rt::LuzoStdException(clazz_, __LINE__, std::bad_alloc());
    }
}

KivdTransferListFileReader::~KivdTransferListFileReader() {
    if (stream_ == nullptr) {
        return;
    }
    std::fclose(stream_);
    if (standardInput_) {
        g_standardInputClosed.store(true);
        // Reopening in place closes what was read and keeps descriptor 0 taken, so no file
        // opened later becomes standard input by accident.
        (void)std::freopen("/dev/null", "r", stdin);
        return;
    }
    std::fclose(opened_);
}

bool KivdTransferListFileReader::_readable() const {
    if (ended_) {
        return false;
    }
    if (stream_ == nullptr) {
        throw ::luzo::_rt::LuzoIllegalStateException(clazz_, __LINE__);
    }
    return true;
}

void KivdTransferListFileReader::_failIfUnread() const {
    // A list that cannot be read (a directory, an I/O error) is not an empty list: the run would
    // copy nothing and say nothing.
    if (std::ferror(stream_) != 0) {
        // A stop signal ends a list that never ends (a device, a pipe held open) as it ends the run.
        if (::_kiv::_std::isStopRequested()) {
            throw ::_kiv::proto::KivpException(clazz_, __LINE__, ::_kiv::reason::APPLICATION_ABORTED);
        }
        // Without the path, as a list that is not found: the message may cross to the peer.
        throw ::luzo::io::LuzoIOException(clazz_, __LINE__, "The list could not be read.");
    }
}

bool KivdTransferListFileReader::readLine(std::string& line) {
    if (!_readable()) {
        return false;
    }
    line.clear();
    bool read = false;
    bool endOfStream = false;
    ::_kiv::_rt::_getline(stream_, line, read, endOfStream, buffer_, BUFFER_SIZE);
    if (endOfStream) {
        ended_ = true;
        _failIfUnread();
    }
    return read;
}

bool KivdTransferListFileReader::readEntry(std::string& entry) {
    if (!_readable()) {
        return false;
    }
    entry.clear();
    bool read = false;
    bool textEnded = false;
    for (;;) {
        const int c = std::getc(stream_);
        if (c == EOF) {
            ended_ = true;
            _failIfUnread();
            return read;
        }
        read = true;
        if (c == '\n' || c == '\0') {
            return true;
        }
        if (c == '\r') {
            textEnded = true;
        } else if (!textEnded) {
            entry.push_back(static_cast<char>(c));
        }
    }
}

}  // namespace _kiv::driver::transfer
