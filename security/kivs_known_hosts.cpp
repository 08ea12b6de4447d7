#include "security/kivs_known_hosts.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <new>
#include <vector>

#include "crypto/security/spec/luzo_key_spec.h"
#include "foundation/cutil/luzo_umask.h"
#include "foundation/io/io_exceptions.h"
#include "foundation/log/luzo_log.h"
#include "foundation/rt/exceptions.h"
#include "foundation/rt/text.h"

namespace _kiv::security {

using ::luzo::_rt::LuzoIllegalArgumentException;
using ::luzo::_rt::LuzoInsufficientBufferException;
using ::luzo::_rt::LuzoRuntimeException;
using ::luzo::_rt::LuzoStdException;
using ::luzo::io::LuzoFileNotFoundException;
using ::luzo::io::LuzoIOException;
using ::luzo::security::spec::LuzoX509EncodedKeySpec;

const std::string KivsKnownHost::TYPE_PUBKEY_RSA_ = "kiv-rsa";

namespace {

bool sameText(const std::string& a, const std::string& b) { return ::luzo::_rt::tcscasecmp(a.c_str(), b.c_str()) == 0; }

std::string trimmed(const char* line) {
    const char* begin = line;
    while (*begin == ' ' || *begin == '\t') {
        ++begin;
    }
    const char* end = begin + std::strlen(begin);
    while (end > begin && (end[-1] == ' ' || end[-1] == '\t')) {
        --end;
    }
    return std::string(begin, end);
}

// Fields separated by runs of spaces; a tab is part of a field.
std::vector<std::string> fieldsOf(const std::string& text) {
    std::vector<std::string> fields;
    size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && text[i] == ' ') {
            ++i;
        }
        if (i == text.size()) {
            break;
        }
        size_t j = text.find(' ', i);
        if (j == std::string::npos) {
            j = text.size();
        }
        fields.push_back(text.substr(i, j - i));
        i = j;
    }
    return fields;
}

template <class Query>
size_t requiredSize(const char* clazz, int32_t line, Query query) {
    try {
        query();
    } catch (const LuzoInsufficientBufferException& e) {
        return static_cast<size_t>(e.getRequired());
    }
    _LUZOLogUnexpected(clazz, 0, line, "Internal error.");
    throw LuzoRuntimeException(clazz, line, "Internal error.");
}

// The temporary file of a save: removed unless it was renamed over the file.
class TemporaryFile {
public:
    explicit TemporaryFile(const std::string& path) : path_(path + ".tmpXXXXXX") {}
    ~TemporaryFile() {
        if (stream_ != nullptr) {
            std::fclose(stream_);
        }
        if (created_) {
            ::unlink(path_.c_str());
        }
    }
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;

    bool open() {
        std::vector<char> name(path_.begin(), path_.end());
        name.push_back('\0');
        int fd = ::mkstemp(name.data());
        if (fd < 0) {
            return false;
        }
        path_.assign(name.data());
        created_ = true;
        const mode_t masks = Luzo_umask_get() | Luzo_umask_get_extra_fumask();
        if (::fchmod(fd, static_cast<mode_t>(0600 & ~masks)) != 0 || (stream_ = ::fdopen(fd, "w+")) == nullptr) {
            ::close(fd);
            return false;
        }
        return true;
    }
    bool write(const std::string& line) {
        return std::fwrite(line.data(), 1, line.size(), stream_) == line.size() && std::fputc('\n', stream_) != EOF;
    }
    // Flushed to the disk and closed.
    bool close() {
        bool ok = std::fflush(stream_) == 0 && ::fsync(::fileno(stream_)) == 0;
        ok = std::fclose(stream_) == 0 && ok;
        stream_ = nullptr;
        return ok;
    }
    bool renameTo(const std::string& path) {
        if (::rename(path_.c_str(), path.c_str()) != 0) {
            return false;
        }
        created_ = false;
        return true;
    }

private:
    std::string path_;
    FILE* stream_ = nullptr;
    bool created_ = false;
};

}  // namespace

KivsKnownHost* KivsKnownHost::createInstance(const std::string& hostname,
                                             const ::luzo::security::key::LuzoPublicKey& key) {
    if (hostname.empty()) {
        throw LuzoIllegalArgumentException(CLAZZ, __LINE__, "Host name for the given host key is empty.");
    }
    if (!sameText(key.getAlgorithm(), "RSA")) {
        throw LuzoIllegalArgumentException(CLAZZ, __LINE__, "An algorithm of the give host key is not RSA.");
    }
    try {
        std::vector<unsigned char> der(requiredSize(CLAZZ, __LINE__, [&key] { key.getEncoded(nullptr, 0); }), 0);
        key.getEncoded(der.data(), der.size());
        std::unique_ptr<LuzoX509EncodedKeySpec> spec(
            LuzoX509EncodedKeySpec::createInstanceFromX509PublicKeyInfo(der.data(), der.size()));
        const int flags = LuzoX509EncodedKeySpec::PEM_AS_RSA_PUBLIC_KEY;
        std::vector<char> text(requiredSize(CLAZZ, __LINE__, [&] { spec->getEncodedAsPEM(flags, nullptr, 0); }), 0);
        size_t length = spec->getEncodedAsPEM(flags, text.data(), text.size());
        std::unique_ptr<KivsKnownHost> entry(new KivsKnownHost());
        entry->hostname_ = hostname;
        entry->publicKeyType_ = TYPE_PUBKEY_RSA_;
        entry->publicKeyAsBase64_.assign(text.data(), length);
        entry->description_ = hostname + " " + TYPE_PUBKEY_RSA_ + " " + entry->publicKeyAsBase64_;
        return entry.release();
    } catch (const std::bad_alloc& e) {
        throw LuzoStdException(CLAZZ, __LINE__, e);
    }
}

KivsKnownHost* KivsKnownHost::createByLoad(const char* line) {
    std::unique_ptr<KivsKnownHost> entry;
    try {
        std::string text = trimmed(line);
        if (text.empty()) {
            return nullptr;
        }
        entry.reset(new KivsKnownHost());
        entry->description_ = text;
        if (text[0] == '#') {
            entry->comment_ = true;
            return entry.release();
        }
        std::vector<std::string> fields = fieldsOf(text);
        if (fields.empty()) {
            throw LuzoIOException(CLAZZ, __LINE__, "Host name was not found in an entry of known_hosts.");
        }
        if (fields.size() < 2) {
            throw LuzoIOException(CLAZZ, __LINE__, "Public key type was not found in an entry of known_hosts.");
        }
        if (!sameText(fields[1], TYPE_PUBKEY_RSA_)) {
            throw LuzoIOException(CLAZZ, __LINE__, "Public key type is not 'kiv-rsa' in an entry of known_hosts.");
        }
        if (fields.size() < 3) {
            throw LuzoIOException(CLAZZ, __LINE__, "Public key in base64 was not found in an entry of known_hosts.");
        }
        if (fields.size() > 3) {
            throw LuzoIOException(CLAZZ, __LINE__, "Further field is found in an entry of known_hosts.");
        }
        entry->hostname_ = fields[0];
        entry->publicKeyType_ = fields[1];
        entry->publicKeyAsBase64_ = fields[2];
    } catch (const std::bad_alloc& e) {
        throw LuzoStdException(CLAZZ, __LINE__, e);
    }
    return entry.release();
}

bool KivsKnownHost::equals(const KivsKnownHost& other) const {
    return comment_ == other.comment_ && sameText(hostname_, other.hostname_) &&
           sameText(publicKeyType_, other.publicKeyType_) && publicKeyAsBase64_ == other.publicKeyAsBase64_;
}

KivsKnownHostsFile::KivsKnownHostsFile(const std::string& path, FILE* file) : KivFile(path), file_(file) {}

KivsKnownHostsFile::~KivsKnownHostsFile() = default;

KivsKnownHostsFile* KivsKnownHostsFile::createInstance(const std::string& path) {
    errno = 0;
    FILE* file = std::fopen(path.c_str(), "r");
    if (file == nullptr) {
        const int error = errno;
        // Only a file that is not there reads as empty: one that is there unread may hold the
        // host under another key.
        if (error == ENOENT) {
            throw LuzoFileNotFoundException(CLAZZ, __LINE__, "Opening a file of known_hosts was failed.");
        }
        throw LuzoIOException(CLAZZ, __LINE__,
                              std::string("Opening a file of known_hosts was failed. ") + std::strerror(error));
    }
    try {
        return new KivsKnownHostsFile(path, file);
    } catch (const std::bad_alloc& e) {
        std::fclose(file);
        throw LuzoStdException(CLAZZ, __LINE__, e);
    }
}

::_kiv::_rt::KivFile* KivsKnownHostsFile::createClone() const {
    _LUZOLogUnexpected(CLAZZ, 0, __LINE__, "Internal error.");
    throw LuzoRuntimeException(CLAZZ, __LINE__, "A known_hosts reader cannot be cloned.");
}

bool KivsKnownHostsFile::hasNextHost() {
    if (next_) {
        return true;
    }
    if (!file_) {
        throw ::luzo::_rt::LuzoIllegalStateException(CLAZZ, __LINE__);
    }
    char buffer[LINE_BUFFER_SIZE];
    for (;;) {
        std::string line;
        bool read = false;
        bool end = false;
        ::luzo::_rt::_getline(file_.get(), line, read, end, buffer, sizeof(buffer));
        if (std::ferror(file_.get())) {
            // A read error (the path is a directory, say) is not the end of the entries.
            const int error = errno;
            throw LuzoIOException(CLAZZ, __LINE__, std::string("Reading a file of known_hosts was failed. ") +
                                                        std::strerror(error));
        }
        if (!read) {
            return false;
        }
        next_.reset(KivsKnownHost::createByLoad(line.c_str()));
        if (next_) {
            return true;
        }
        if (end) {
            return false;
        }
    }
}

KivsKnownHost* KivsKnownHostsFile::createNextHost() {
    if (!hasNextHost()) {
        return nullptr;
    }
    return next_.release();
}

void KivsKnownHostsFile::save(const std::string& path, const KivsKnownHost& entry) {
    std::unique_ptr<KivFile> file(KivFile::createInstance(path));
    std::unique_ptr<KivFile> parent(file->createParent());
    if (!parent) {
        throw LuzoIllegalArgumentException(CLAZZ, __LINE__, "The path of known_hosts has no parent directory.");
    }
    if (!parent->exists(true)) {
        // The directory says whom the user trusts: made for the user alone, whatever the umask.
        std::unique_ptr<KivFile> above(parent->createParent());
        if (above && !above->exists(true) && !above->mkdirs()) {
            throw LuzoIOException(CLAZZ, __LINE__, "Ensuring the directory for known_hosts was failed.");
        }
        if (::mkdir(parent->getPath().c_str(), 0700) != 0 && errno != EEXIST) {
            throw LuzoIOException(CLAZZ, __LINE__, "Ensuring the directory for known_hosts was failed.");
        }
    }
    TemporaryFile temporary(path);
    if (!temporary.open()) {
        throw LuzoIOException(CLAZZ, __LINE__, "Opening a file to write known_hosts was failed.");
    }
    std::unique_ptr<KivsKnownHostsFile> previous;
    if (file->exists(false)) {
        // A file that is there but cannot be read fails the save rather than being replaced.
        previous.reset(createInstance(path));
    }
    bool written = true;
    if (previous) {
        while (previous->hasNextHost()) {
            std::unique_ptr<KivsKnownHost> host(previous->createNextHost());
            if (host->isComment() || !sameText(host->getHostname(), entry.getHostname())) {
                written = temporary.write(host->getDescription()) && written;
            }
        }
        previous.reset();
    }
    written = temporary.write(entry.getDescription()) && written;
    if (!temporary.close() || !written) {
        throw LuzoIOException(CLAZZ, __LINE__, "Writing a file of known_hosts was failed.");
    }
    if (!temporary.renameTo(path)) {
        throw LuzoIOException(CLAZZ, __LINE__, "Renaming a known_hosts created in temporary was failed.");
    }
}

}  // namespace _kiv::security
