#include "protocol/session/records/kivd_string_converter.h"

#include <cctype>
#include <cstring>
#include <memory>
#include <new>

#include "foundation/log/luzo_log.h"
#include "foundation/rt/bytes.h"
#include "foundation/rt/codepage.h"
#include "foundation/rt/exceptions.h"
#include "foundation/rt/locale.h"
#include "foundation/rt/shown_text.h"
#include "protocol/session/kivp_string.h"
#include "protocol/session/records/kivd_exception.h"
#include "runtime/kiv_text.h"

namespace _kiv::driver {

namespace lr = ::luzo::_rt;
using ::_kiv::proto::KivpString;

const char* const KivdStringConverter::US_ASCII_ = "US-ASCII";
const char* const KivdStringConverter::UTF8_ = "UTF8";
const char* const KivdStringConverter::UTF16_ = "UTF16";
const char* const KivdStringConverter::UTF32_ = "UTF32";

namespace {

constexpr size_t MAXIMUM_LENGTH = 65535;

std::string upperCase(const std::string& name) {
    std::string out(name);
    for (char& c : out) {
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    return out;
}

// Bytes read as text up to the first zero byte.
std::string textOf(const uint8_t* bytes, size_t length) {
    if (length == 0) {
        return {};
    }
    const void* zero = std::memchr(bytes, 0, length);
    const size_t size = zero == nullptr ? length : static_cast<size_t>(static_cast<const uint8_t*>(zero) - bytes);
    return std::string(reinterpret_cast<const char*>(bytes), size);
}

std::unique_ptr<::luzo::lang::LuzoBytes_> recode(const uint8_t* bytes, size_t length, const std::string& from,
                                       const std::string& to) {
    const ::luzo::lang::LuzoBytes_ input(length, bytes);
    const ::luzo::lang::LuzoWideString_ wide(input, ::luzo::lang::LuzoLocale(from));
    return std::unique_ptr<::luzo::lang::LuzoBytes_>(wide.createBytes(::luzo::lang::LuzoLocale(to)));
}

bool sameBytes(const ::luzo::lang::LuzoBytes_* bytes, const std::string& expected) {
    return bytes != nullptr && static_cast<size_t>(bytes->length()) == expected.size() &&
           (expected.empty() || std::memcmp(expected.data(), bytes->array(), expected.size()) == 0);
}

// The recoding skips what it cannot read or write: only bytes that come back unchanged from the
// other encoding were carried without a loss.
bool recodesLosslessly(const uint8_t* bytes, size_t length, const std::string& from, const std::string& to) {
    // A byte encoding's text ends at its first zero byte; a wide one has zero bytes in its units.
    const bool wide = ::_kiv::_rt::tstrcasestr(from.c_str(), "UTF16") != nullptr ||
                      ::_kiv::_rt::tstrcasestr(from.c_str(), "UTF32") != nullptr;
    const std::string original =
        wide ? std::string(reinterpret_cast<const char*>(bytes), length) : textOf(bytes, length);
    if (original.empty()) {
        return true;
    }
    const std::unique_ptr<::luzo::lang::LuzoBytes_> there =
        recode(reinterpret_cast<const uint8_t*>(original.data()), original.size(), from, to);
    if (!there) {
        return false;
    }
    const std::unique_ptr<::luzo::lang::LuzoBytes_> back = recode(there->array(), there->length(), to, from);
    return sameBytes(back.get(), original);
}

bool isUtf8Locale(const std::string& name) {
    std::string letters = upperCase(name);
    std::erase_if(letters, [](char c) { return c == '.' || c == '-' || c == '_'; });
    return letters == KivdStringConverter::UTF8_;
}

// How a text crosses from one encoding to the other: refused, as its bytes are, or recoded.
enum class Carriage { REFUSED, AS_IS, RECODED };

// A host in "UTF-8" and the transfer encoding "UTF8" are one encoding under two names: the
// recodings give back the very bytes of a well-formed text and lose some of any other, so checking
// the bytes answers for all three recodings a name would otherwise cost. A text with a zero byte
// takes the general way, which reads it only up to there.
// bothUtf8: whether from and to are both UTF-8, which the converter knows from its set-up.
Carriage carriageOf(const uint8_t* bytes, size_t length, const std::string& from, const std::string& to,
                    bool bothUtf8) {
    if (bothUtf8 && (length == 0 || std::memchr(bytes, 0, length) == nullptr)) {
        return ::luzo::_rt::isWellFormedUtf8(bytes, length) ? Carriage::AS_IS : Carriage::REFUSED;
    }
    return recodesLosslessly(bytes, length, from, to) ? Carriage::RECODED : Carriage::REFUSED;
}

}  // namespace

KivdStringConverter::KivdStringConverter(const std::string& hostEncoding, unsigned short codePage, bool inProcess)
    : inProcess_(inProcess) {
    const char* transfer = nullptr;
    if (codePage == 65001) {
        transfer = UTF8_;
    } else if (codePage == 1200) {
        transfer = UTF16_;
    } else if (codePage == 12000) {
        transfer = UTF32_;
    } else if (codePage == 1) {
        transfer = US_ASCII_;
    } else {
        throw lr::LuzoIllegalArgumentException(CLAZZ, __LINE__, "The given code page on transport is invalid.");
    }
    hostEncoding_ = upperCase(hostEncoding);
    transferEncoding_ = upperCase(transfer);
    hostLocaleName_ = "." + hostEncoding_;
    transferLocaleName_ = "." + transferEncoding_;
    // Each text converted asks these; the names do not change after set-up.
    wideHost_ = _isWideEncoding(hostEncoding_);
    identity_ = inProcess_ || (!wideHost_ && !_isWideEncoding(transferEncoding_) && hostEncoding_ == transferEncoding_);
    bothUtf8_ = isUtf8Locale(hostLocaleName_) && isUtf8Locale(transferLocaleName_);
    _LUZOLogDebug(CLAZZ, 0, __LINE__, "setup host=%s, transfer=%s, in_process=%d.", hostEncoding_.c_str(),
                  transferEncoding_.c_str(), inProcess_ ? 1 : 0);
}

bool KivdStringConverter::_isWideEncoding(const std::string& name) {
    return ::_kiv::_rt::tstrcasestr(name.c_str(), "UTF16") != nullptr ||
           ::_kiv::_rt::tstrcasestr(name.c_str(), "UTF32") != nullptr;
}

void KivdStringConverter::_checkHost() const {
    if (wideHost_) {
        throw lr::LuzoIllegalStateException(CLAZZ, __LINE__, "The host encoding is for a wide string encoding.");
    }
}

KivpString* KivdStringConverter::convert(const std::string& text, bool secret) const {
    _checkHost();
    const uint8_t* bytes = reinterpret_cast<const uint8_t*>(text.data());
    size_t length = text.size();
    std::unique_ptr<::luzo::lang::LuzoBytes_> encoded;
    if (!identity_) {
        const Carriage carriage = carriageOf(bytes, length, hostLocaleName_, transferLocaleName_, bothUtf8_);
        if (carriage == Carriage::REFUSED) {
            throw lr::LuzoIllegalArgumentException(CLAZZ, __LINE__,
                                                   "The text cannot be carried in the transfer encoding.");
        }
        if (carriage == Carriage::RECODED) {
            encoded = recode(bytes, length, hostLocaleName_, transferLocaleName_);
            // An empty text gives no bytes without having failed.
            if (!encoded || (encoded->length() == 0 && !text.empty())) {
                throw KivdException(CLAZZ, __LINE__, true);
            }
            bytes = encoded->array();
            length = encoded->length();
        }
    }
    // A cut string would name another file: refuse what the 16-bit length cannot carry.
    if (length > MAXIMUM_LENGTH) {
        throw lr::LuzoIllegalArgumentException(CLAZZ, __LINE__, "The converted text is longer than 65535 bytes.");
    }
    KivpString* result = new (std::nothrow) KivpString(static_cast<uint16_t>(length), bytes);
    if (result == nullptr) {
        throw lr::LuzoStdException(CLAZZ, __LINE__);
    }
    if (!secret) {
        if (encoded) {
            _LUZOLogDebug(CLAZZ, 0, __LINE__, "convert %s(%u) -> %s(%u), %s", hostEncoding_.c_str(),
                          static_cast<unsigned>(text.size()), transferEncoding_.c_str(), static_cast<unsigned>(length),
                          text.c_str());
        } else {
            _LUZOLogDebug(CLAZZ, 0, __LINE__, "convert idetity %s(%u) -> %s(%u), %s", hostEncoding_.c_str(),
                          static_cast<unsigned>(text.size()), transferEncoding_.c_str(), static_cast<unsigned>(length),
                          text.c_str());
        }
    }
    return result;
}

bool KivdStringConverter::carries(const std::string& text) const {
    _checkHost();
    return identity_ || carriageOf(reinterpret_cast<const uint8_t*>(text.data()), text.size(), hostLocaleName_,
                                   transferLocaleName_, bothUtf8_) != Carriage::REFUSED;
}

std::string KivdStringConverter::invert(const KivpString& bytes, bool secret) const {
    return invert(bytes.getBytesPtr(), bytes.getLength(), secret);
}

std::string KivdStringConverter::invert(const uint8_t* given, uint16_t givenLength, bool secret) const {
    // What a byte string made of them would hold.
    const uint8_t* const bytesPtr = givenLength != 0 ? given : nullptr;
    const uint16_t length = bytesPtr != nullptr ? givenLength : 0;
    _checkHost();
    if (identity_) {
        std::string text = textOf(bytesPtr, length);
        if (!secret) {
            _LUZOLogDebug(CLAZZ, 0, __LINE__, "invert idetity %s(%u) -> %s(%u), %s", transferEncoding_.c_str(),
                          static_cast<unsigned>(length), hostEncoding_.c_str(),
                          static_cast<unsigned>(text.size()), text.c_str());
        }
        return text;
    }
    const Carriage carriage = carriageOf(bytesPtr, length, transferLocaleName_, hostLocaleName_, bothUtf8_);
    if (carriage == Carriage::REFUSED) {
        throw lr::LuzoIllegalArgumentException(CLAZZ, __LINE__, "The received text is not valid in the transfer encoding.");
    }
    std::string text;
    if (carriage == Carriage::AS_IS) {
        text = textOf(bytesPtr, length);
    } else {
        std::unique_ptr<::luzo::lang::LuzoBytes_> decoded = recode(bytesPtr, length, transferLocaleName_, hostLocaleName_);
        if (!decoded || (decoded->length() == 0 && length != 0)) {
            throw KivdException(CLAZZ, __LINE__, true);
        }
        text = textOf(decoded->array(), decoded->length());
    }
    if (!secret) {
        _LUZOLogDebug(CLAZZ, 0, __LINE__, "invert %s(%u) -> %s(%u), %s", transferEncoding_.c_str(),
                      static_cast<unsigned>(length), hostEncoding_.c_str(),
                      static_cast<unsigned>(text.size()), text.c_str());
    }
    return text;
}

}  // namespace _kiv::driver
