/*
 * Builds a list of operands, either one call at a time or from a text file, and checks each new
 * entry against the first before storing it. Loading passes its lines to addTargetFilePath, so
 * both ways obey the same rules. Later changes of host or port go through _applyToAll, which works
 * on copies first. Reading back uses a single position that nextTargetFilePath moves on and a
 * reset returns to zero.
 */
#include "cli/common/kiv_cli_unicast_path_list.h"

#include <cstdio>

#include "foundation/io/io_exceptions.h"
#include "foundation/rt/exceptions.h"
#include "foundation/rt/reasons.h"
#include "protocol/messages/kivp_exception.h"
#include "runtime/kiv_text.h"
#include "runtime/std/kiv_std_stoppable_stream.h"

namespace _kiv::_cli::_common {

using ::luzo::_rt::LuzoIllegalArgumentException;
using ::luzo::_rt::LuzoIllegalStateException;

KivUnicastPathList::~KivUnicastPathList() = default;

KivUnicastPathList* KivUnicastPathList::createInstance(bool userNameAllowed, bool noUserNameAfterFirst) {
    return new KivUnicastPathList(userNameAllowed, noUserNameAfterFirst);
}

KivUnicastPathList* KivUnicastPathList::createByLoadFromPath(const std::string& path, uint16_t defaultPort,
                                                             bool bareHostAllowed, bool userNameAllowed,
                                                             bool noUserNameAfterFirst) {
    if (path.empty()) throw LuzoIllegalArgumentException(CLAZZ, __LINE__);
    // Held by a smart pointer until the end, because addTargetFilePath throws on a bad line and
    // the half-filled list must then be freed.
    std::unique_ptr<KivUnicastPathList> list(new KivUnicastPathList(userNameAllowed, noUserNameAfterFirst));
    struct Closer {
        void operator()(std::FILE* file) const { std::fclose(file); }
    };
    // Declared before the second stream, so it is closed after it; that stream is built on this
    // one's descriptor.
    std::unique_ptr<std::FILE, Closer> opened(::_kiv::_std::tfopen(path.c_str(), "r"));
    if (!opened) throw ::luzo::io::LuzoFileNotFoundException(CLAZZ, __LINE__);
    // Read through a stream that gives up on a stop signal: the path may name a device or a pipe.
    std::unique_ptr<std::FILE, Closer> file(::_kiv::_std::openStoppableStream(fileno(opened.get()), false));
    if (!file) throw ::luzo::io::LuzoFileNotFoundException(CLAZZ, __LINE__);
    // A whole line is one operand, however long it is.
    std::string line;
    // Tells a last line without a line break from the nothing that follows a final one: "/a\n/b"
    // and "/a\n/b\n" both give two operands, while "/a\n\n/b" passes an empty operand for the
    // middle line.
    bool any = false;
    for (int c = std::getc(file.get());; c = std::getc(file.get())) {
        if (c == EOF || c == '\n') {
            if (c == '\n' || any) {
                if (!line.empty() && line.back() == '\r') line.pop_back();
                list->addTargetFilePath(line, defaultPort, bareHostAllowed);
            }
            if (c == EOF) break;
            line.clear();
            any = false;
            continue;
        }
        line.push_back(static_cast<char>(c));
        any = true;
    }
    // getc returns EOF both at the end of the data and on a read error, so the stream is asked
    // which it was; a stop request gets its own exception.
    if (std::ferror(file.get()) != 0) {
        if (::_kiv::_std::isStopRequested()) {
            throw ::_kiv::proto::KivpException(CLAZZ, __LINE__, ::_kiv::reason::APPLICATION_ABORTED);
        }
        throw ::luzo::io::LuzoIOException(CLAZZ, __LINE__, "The list could not be read.");
    }
    return list.release();
}

TargetFilePath* KivUnicastPathList::addTargetFilePath(const std::string& description, uint16_t defaultPort,
                                                      bool bareHostAllowed) {
    auto entry = std::make_unique<TargetFilePath>(description, defaultPort, bareHostAllowed, userNameAllowed_);
    if (userNameAllowed_ && noUserNameAfterFirst_ && !entries_.empty()) entry->validateAsSecondWithoutUsername();
    if (!entries_.empty()) {
        const TargetFilePath& first = *entries_.front();
        if (first.isRemote()) {
            if (!entry->isRemote() && !entry->isRemoteIndicated()) {
                throw LuzoIllegalArgumentException(CLAZZ, __LINE__,
                                                   "The first source entry is remote, but the new target is not "
                                                   "remote.");
            }
            // An operand such as ":/b" takes over the first one's server here, while one naming
            // another host or port is refused. After "srv:9000:/a", ":/b" ends up with host srv
            // and port 9000.
            entry->applyHostAndPort(first.GetRemoteHost(), first.GetRemotePort(), true);
        } else if (entry->isRemote() || entry->isRemoteIndicated()) {
            throw LuzoIllegalArgumentException(CLAZZ, __LINE__,
                                               "The first source entry is not remote, but the new target is remote.");
        }
    }
    // Storing comes after all checks, so a refused operand leaves the list as it was.
    entries_.push_back(std::move(entry));
    return entries_.back().get();
}

template <typename Change>
void KivUnicastPathList::_applyToAll(const Change& change) {
    std::vector<std::unique_ptr<TargetFilePath>> changed;
    changed.reserve(entries_.size());
    for (const auto& entry : entries_) {
        auto copy = std::make_unique<TargetFilePath>(*entry);
        // An exception here leaves the function before an entry has been touched; the copies are
        // simply dropped.
        change(*copy);
        changed.push_back(std::move(copy));
    }
    // Callers may hold entries: copy the new states into the entries they know.
    for (size_t i = 0; i < entries_.size(); ++i) *entries_[i] = *changed[i];
}

void KivUnicastPathList::applyHostAndPort() {
    // A first operand like ":/a" only announces a server and does not count as remote, so it is
    // refused here as well until a host has been applied to it.
    if (entries_.empty() || !entries_.front()->isRemote()) throw LuzoIllegalStateException(CLAZZ, __LINE__);
    const std::string host = entries_.front()->GetRemoteHost();
    const uint16_t port = entries_.front()->GetRemotePort();
    applyHostAndPort(host, port, false);
}

void KivUnicastPathList::applyHostAndPort(const std::string& host, uint16_t port, bool remoteSpecifierRequired) {
    _applyToAll([&](TargetFilePath& entry) { entry.applyHostAndPort(host, port, remoteSpecifierRequired); });
}

void KivUnicastPathList::applyPort(uint16_t port) {
    _applyToAll([&](TargetFilePath& entry) { entry.applyPort(port); });
}

TargetFilePath* KivUnicastPathList::getFirstTargetFilePath() const {
    if (entries_.empty()) throw LuzoIllegalStateException(CLAZZ, __LINE__);
    return entries_.front().get();
}

TargetFilePath* KivUnicastPathList::nextTargetFilePath() {
    // Adding entries does not move the position, so a finished walk can go on with entries added
    // later.
    if (position_ >= entries_.size()) throw LuzoIllegalStateException(CLAZZ, __LINE__);
    return entries_[position_++].get();
}

}  // namespace _kiv::_cli::_common
