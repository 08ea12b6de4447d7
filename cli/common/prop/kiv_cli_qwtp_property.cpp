#include "cli/common/prop/kiv_cli_qwtp_property.h"

#include <vector>

#include "cli/common/prop/kiv_cli_number_text.h"
#include "cli/common/prop/kiv_cli_text_fields.h"
#include "runtime/kiv_text.h"
#include "runtime/util/kivu_number_in_bytes_or_bits.h"

namespace _kiv::_cli::_common::prop {

namespace {

bool isWord(const std::string& text, const char* word) { return _kiv::_rt::tcscasecmp(text.c_str(), word) == 0; }

bool isDefaultWord(const std::string& text) { return isWord(text, "D") || isWord(text, "DEFAULT"); }

// A size with an optional unit, at most `limit`; a text that is no size is refused, not read as 0.
int64_t sizeUpTo(const std::string& text, int64_t limit) {
    uint64_t size = _kiv::util::KivuNumberInBytesOrBits::parse(text.c_str(), false);
    if (size == 0 && text.find_first_not_of('0') != std::string::npos) {
        throw ::luzo::_rt::LuzoIllegalArgumentException(KivCLIQwtpProperty::CLAZZ, __LINE__);
    }
    return size > static_cast<uint64_t>(limit) ? limit : static_cast<int64_t>(size);
}

// Writes a part, creating it as given when it is absent.
template <class P, class V>
void store(std::unique_ptr<P>& part, const char* partName, V value) {
    if (part) {
        part->setValue(value);
    } else {
        part.reset(P::createInstance(partName, value, false));
    }
}

void store(std::unique_ptr<KivCLIStringProperty>& part, const char* partName, const std::string& value) {
    if (part) {
        part->update(value);
    } else {
        part.reset(KivCLIStringProperty::createInstance(partName, value, false));
    }
}

}  // namespace

KivCLIQwtpProperty::~KivCLIQwtpProperty() = default;

KivCLIQwtpProperty* KivCLIQwtpProperty::createInstance(const std::string& name, const std::string& text,
                                                       bool hasDefault) {
    auto property = _allocate<KivCLIQwtpProperty>(__LINE__, name, std::string(), !hasDefault);
    property->_parse(text);
    return property.release();
}

KivCLIQwtpProperty* KivCLIQwtpProperty::createInstance(const std::string& name, bool hasDefault) {
    auto property = _allocate<KivCLIQwtpProperty>(__LINE__, name, std::string(), !hasDefault);
    property->congControl_.reset(KivCLIStringProperty::createInstance(CONG_CONTROL_, DEFAULT_CONG_CTRL_, true));
    property->mss_.reset(KivCLIIntegerProperty::createInstance(MSS_, DEFAULT_MSS_, true));
    property->sendingBufferSize_.reset(
        KivCLILongProperty::createInstance(SENDING_BUFFER_SIZE_, DEFAULT_SENDING_BUFFER_SIZE_, true));
    property->receivingBufferSize_.reset(
        KivCLILongProperty::createInstance(RECEIVING_BUFFER_SIZE_, DEFAULT_RECEIVING_BUFFER_SIZE_, true));
    return property.release();
}

KivCLIQwtpProperty* KivCLIQwtpProperty::createClone() const {
    auto clone = _allocate<KivCLIQwtpProperty>(__LINE__);
    clone->_copyInDeep(*this);
    clone->congControl_ = _cloneOf(congControl_);
    clone->port_ = _cloneOf(port_);
    clone->sendingBufferSize_ = _cloneOf(sendingBufferSize_);
    clone->receivingBufferSize_ = _cloneOf(receivingBufferSize_);
    clone->mss_ = _cloneOf(mss_);
    return clone.release();
}

void KivCLIQwtpProperty::update(const std::string& text) {
    _onSetting();
    _parse(text);
    _onSet();
}

void KivCLIQwtpProperty::_parse(const std::string& text) {
    // Runs of colons count as one separator; further fields are ignored.
    std::vector<std::string> fields = splitFields(text, ":", 5);
    if (fields.size() < 5) throw ::luzo::_rt::LuzoIllegalArgumentException(CLAZZ, __LINE__);
    _updatePort(fields[0]);
    _updateCongControl(fields[1]);
    _updateSendingBufferSize(fields[2]);
    _updateReceivingBufferSize(fields[3]);
    _updateMss(fields[4]);
}

void KivCLIQwtpProperty::updateCongControl(const std::string& text) {
    _onSetting();
    _updateCongControl(text);
    _onSet();
}

void KivCLIQwtpProperty::updateSendingBufferSize(const std::string& text) {
    _onSetting();
    _updateSendingBufferSize(text);
    _onSet();
}

void KivCLIQwtpProperty::updateReceivingBufferSize(const std::string& text) {
    _onSetting();
    _updateReceivingBufferSize(text);
    _onSet();
}

void KivCLIQwtpProperty::updateMss(const std::string& text) {
    _onSetting();
    _updateMss(text);
    _onSet();
}

void KivCLIQwtpProperty::_updatePort(const std::string& text) {
    uint16_t port = DEFAULT_PORT_;
    if (!isDefaultWord(text)) {
        // Read wide so that a number beyond 16 bits is refused instead of wrapping to a
        // port the user never asked for.
        long long value = 0;
        if (!KivCLINumberText::read(text.c_str(), 0, UINT16_MAX, value)) {
            throw ::luzo::_rt::LuzoIllegalArgumentException(CLAZZ, __LINE__);
        }
        port = static_cast<uint16_t>(value);
    }
    store(port_, PORT_, port);
}

void KivCLIQwtpProperty::_updateCongControl(const std::string& text) {
    std::string mode;
    if (isDefaultWord(text)) {
        mode = DEFAULT_CONG_CTRL_;
    } else if (isWord(text, "M")) {
        mode = "MODEST";
    } else if (isWord(text, "F")) {
        mode = "FAIR";
    } else if (isWord(text, "S")) {
        mode = "FAIR_FAST_START";
    } else if (isWord(text, "A")) {
        mode = "AGGRESSIVE";
    } else if (_supportsCongControl(text)) {
        mode = text;
    } else {
        throw ::luzo::_rt::LuzoIllegalArgumentException(CLAZZ, __LINE__);
    }
    store(congControl_, CONG_CONTROL_, mode);
}

void KivCLIQwtpProperty::_updateSendingBufferSize(const std::string& text) {
    store(sendingBufferSize_, SENDING_BUFFER_SIZE_,
          isDefaultWord(text) ? DEFAULT_SENDING_BUFFER_SIZE_ : sizeUpTo(text, INT64_MAX));
}

void KivCLIQwtpProperty::_updateReceivingBufferSize(const std::string& text) {
    store(receivingBufferSize_, RECEIVING_BUFFER_SIZE_,
          isDefaultWord(text) ? DEFAULT_RECEIVING_BUFFER_SIZE_ : sizeUpTo(text, INT64_MAX));
}

void KivCLIQwtpProperty::_updateMss(const std::string& text) {
    int32_t mss = DEFAULT_MSS_;
    if (!isDefaultWord(text) && !isWord(text, "N") && !isWord(text, "NONE")) {
        mss = static_cast<int32_t>(sizeUpTo(text, INT32_MAX));
    }
    store(mss_, MSS_, mss);
}

bool KivCLIQwtpProperty::_supportsCongControl(const std::string& text) {
    static const char* const MODES[] = {"M", "F", "S", "A", "MODEST", "FAIR", "FAIR_FAST_START", "AGGRESSIVE"};
    for (const char* mode : MODES) {
        if (isWord(text, mode)) return true;
    }
    return false;
}

const std::string& KivCLIQwtpProperty::getCongControl() const {
    return _checkPart(congControl_, CLAZZ, __LINE__).getValue();
}

uint16_t KivCLIQwtpProperty::getPort() const { return _checkPart(port_, CLAZZ, __LINE__).getValue(); }

int64_t KivCLIQwtpProperty::getSendingBufferSize() const {
    return _checkPart(sendingBufferSize_, CLAZZ, __LINE__).getValue();
}

int64_t KivCLIQwtpProperty::getReceivingBufferSize() const {
    return _checkPart(receivingBufferSize_, CLAZZ, __LINE__).getValue();
}

int32_t KivCLIQwtpProperty::getMss() const { return _checkPart(mss_, CLAZZ, __LINE__).getValue(); }

}  // namespace _kiv::_cli::_common::prop
