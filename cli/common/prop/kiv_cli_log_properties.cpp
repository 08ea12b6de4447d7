#include "cli/common/prop/kiv_cli_log_properties.h"

#include <climits>
#include <vector>

#include "cli/common/prop/kiv_cli_number_text.h"
#include "cli/common/prop/kiv_cli_property_exception.h"
#include "cli/common/prop/kiv_cli_text_fields.h"
#include "runtime/kiv_text.h"
#include "runtime/util/kivu_number_in_bytes_or_bits.h"

namespace _kiv::_cli::_common::prop {

namespace {

void refuse(const char* clazz, int line) {
    throw KivCLIPropertyException(clazz, line, KivCLIPropertyException::INVALID_VALUE);
}

}  // namespace

KivCLIRollingSupportedLogProperty::KivCLIRollingSupportedLogProperty()
    : KivCLIRollingSupportedLogProperty(std::string(), std::string(), false) {}

KivCLIRollingSupportedLogProperty::KivCLIRollingSupportedLogProperty(const std::string& name, const std::string& id,
                                                                     bool given)
    : KivCLICompositeProperty(name, id, given) {
    rollingInFileSize_.reset(KivCLIBooleanProperty::createInstance(ROLLING_IN_FILE_SIZE_, false, true));
    rollingInDatePattern_.reset(KivCLIBooleanProperty::createInstance(ROLLING_IN_DATE_PATTERN_, false, true));
    rollingFileSize_.reset(KivCLILongProperty::createInstance(ROLLING_FILE_SIZE_, int64_t{0}, true));
    rollingFileSizeNumberOfBackups_.reset(
        KivCLIIntegerProperty::createInstance(ROLLING_FILE_SIZE_NUMBER_OF_BACKUPS_, int32_t{0}, true));
    rollingDatePattern_.reset(KivCLIStringProperty::createInstance(ROLLING_DATE_PATTERN_, std::string(), true));
}

KivCLIRollingSupportedLogProperty::~KivCLIRollingSupportedLogProperty() = default;

KivCLIRollingSupportedLogProperty* KivCLIRollingSupportedLogProperty::createInstance(const std::string& name,
                                                                                     const std::string& text,
                                                                                     bool hasDefault) {
    auto property = _allocate<KivCLIRollingSupportedLogProperty>(__LINE__, name, std::string(), !hasDefault);
    property->_parse(text);
    return property.release();
}

KivCLIRollingSupportedLogProperty* KivCLIRollingSupportedLogProperty::createClone() const {
    auto clone = _allocate<KivCLIRollingSupportedLogProperty>(__LINE__);
    clone->_copyInDeep(*this);
    return clone.release();
}

void KivCLIRollingSupportedLogProperty::_copyInDeep(const KivCLIRollingSupportedLogProperty& other) {
    KivCLICompositeProperty::_copyInDeep(other);
    rollingInFileSize_ = _cloneOf(other.rollingInFileSize_);
    rollingInDatePattern_ = _cloneOf(other.rollingInDatePattern_);
    rollingFileSize_ = _cloneOf(other.rollingFileSize_);
    rollingFileSizeNumberOfBackups_ = _cloneOf(other.rollingFileSizeNumberOfBackups_);
    rollingDatePattern_ = _cloneOf(other.rollingDatePattern_);
}

void KivCLIRollingSupportedLogProperty::update(const std::string& text) {
    _onSetting();
    _parse(text);
    _onSet();
}

void KivCLIRollingSupportedLogProperty::_parse(const std::string& text) {
    std::vector<char> buffer = textBufferOf(text);
    char* cursor = nullptr;
    // Every space ends a word, so two spaces in a row give an empty word.
    const char* keyword = _kiv::_rt::tcstok_e(buffer.data(), " ", &cursor);
    if (keyword == nullptr) refuse(CLAZZ, __LINE__);

    if (_kiv::_rt::tcscasecmp(keyword, "FileSize") == 0) {
        rollingInFileSize_->setValue(true);
        rollingInDatePattern_->setValue(false);
        const char* size = _kiv::_rt::tcstok_e(nullptr, " ", &cursor);
        const char* backups = size != nullptr ? _kiv::_rt::tcstok_e(nullptr, " ", &cursor) : nullptr;
        if (size == nullptr || backups == nullptr) refuse(CLAZZ, __LINE__);
        _updateRollingFileSize(size, false);
        _updateRollingFileSizeNumberOfBackups(backups);
        _updateRollingDatePattern(std::string());
    } else if (_kiv::_rt::tcscasecmp(keyword, "DatePattern") == 0) {
        rollingInFileSize_->setValue(false);
        rollingInDatePattern_->setValue(true);
        const char* pattern = _kiv::_rt::tcstok_e(nullptr, " ", &cursor);
        if (pattern == nullptr) refuse(CLAZZ, __LINE__);
        _updateRollingFileSize("0B", true);
        _updateRollingFileSizeNumberOfBackups("0");
        _updateRollingDatePattern(pattern);
    } else {
        refuse(CLAZZ, __LINE__);
    }
}

void KivCLIRollingSupportedLogProperty::_updateRollingFileSize(const std::string& text, bool zeroAllowed) {
    uint64_t size = _kiv::util::KivuNumberInBytesOrBits::parse(text.c_str(), false);
    if (size == 0 && !zeroAllowed) refuse(CLAZZ, __LINE__);
    int64_t value = size > static_cast<uint64_t>(INT64_MAX) ? INT64_MAX : static_cast<int64_t>(size);
    if (rollingFileSize_) {
        rollingFileSize_->setValue(value);
    } else {
        rollingFileSize_.reset(KivCLILongProperty::createInstance(ROLLING_FILE_SIZE_, value, false));
    }
}

void KivCLIRollingSupportedLogProperty::_updateRollingFileSizeNumberOfBackups(const std::string& text) {
    // An empty word keeps reading as no backups; any other text must be a number (a number beyond
    // 32 bits stays the integer's range error).
    long long count = 0;
    if (!text.empty() && !KivCLINumberText::read(text.c_str(), LLONG_MIN, LLONG_MAX, count) &&
        text.find_first_not_of("+-0123456789") != std::string::npos) {
        refuse(CLAZZ, __LINE__);
    }
    const std::string number = text.empty() ? "0" : text;
    if (rollingFileSizeNumberOfBackups_) {
        rollingFileSizeNumberOfBackups_->update(number);
    } else {
        rollingFileSizeNumberOfBackups_.reset(
            KivCLIIntegerProperty::createInstance(ROLLING_FILE_SIZE_NUMBER_OF_BACKUPS_, number, false));
    }
}

void KivCLIRollingSupportedLogProperty::_updateRollingDatePattern(const std::string& text) {
    if (rollingDatePattern_) {
        rollingDatePattern_->update(text);
    } else {
        rollingDatePattern_.reset(KivCLIStringProperty::createInstance(ROLLING_DATE_PATTERN_, text, false));
    }
}

bool KivCLIRollingSupportedLogProperty::isRollingInFileSize() const {
    return _checkPart(rollingInFileSize_, CLAZZ, __LINE__).getValue();
}

bool KivCLIRollingSupportedLogProperty::isRollingInDatePattern() const {
    return _checkPart(rollingInDatePattern_, CLAZZ, __LINE__).getValue();
}

int64_t KivCLIRollingSupportedLogProperty::getRollingFileSize() const {
    return _checkPart(rollingFileSize_, CLAZZ, __LINE__).getValue();
}

int32_t KivCLIRollingSupportedLogProperty::getRollingFileSizeNumberOfBackups() const {
    return _checkPart(rollingFileSizeNumberOfBackups_, CLAZZ, __LINE__).getValue();
}

const std::string& KivCLIRollingSupportedLogProperty::getRollingDatePattern() const {
    return _checkPart(rollingDatePattern_, CLAZZ, __LINE__).getValue();
}

KivCLIStatLogPropertyBase::~KivCLIStatLogPropertyBase() = default;

void KivCLIStatLogPropertyBase::update(const std::string& text) {
    _onSetting();
    _parse(text);
    _onSet();
}

void KivCLIStatLogPropertyBase::_parse(const std::string& text) {
    if (text.empty()) {
        _updateEnabled(_enabledWhenEmpty());
        return;
    }
    size_t space = text.find(' ');
    _updateEnabled(text.substr(0, space));
    if (space == std::string::npos) return;
    // The rest begins with the space that ended the first word; blanks alone are refused.
    KivCLIRollingSupportedLogProperty::_parse(_kiv::_rt::tstring_trim_white_spaces(text.substr(space)));
}

void KivCLIStatLogPropertyBase::_updateEnabled(const std::string& text) {
    if (enabled_) {
        enabled_->update(text);
    } else {
        enabled_.reset(KivCLIBooleanProperty::createInstanceAsYesNo(ENABLED_, text, false));
    }
}

void KivCLIStatLogPropertyBase::_copyInDeep(const KivCLIStatLogPropertyBase& other) {
    KivCLIRollingSupportedLogProperty::_copyInDeep(other);
    enabled_ = _cloneOf(other.enabled_);
}

bool KivCLIStatLogPropertyBase::isEnabled() const { return _checkPart(enabled_, _clazz(), __LINE__).getValue(); }

KivCLIApplicationStatLogProperty::~KivCLIApplicationStatLogProperty() = default;

KivCLIApplicationStatLogProperty* KivCLIApplicationStatLogProperty::createInstance(const std::string& name,
                                                                                   const std::string& text,
                                                                                   bool hasDefault) {
    auto property = _allocate<KivCLIApplicationStatLogProperty>(__LINE__, name, std::string(), !hasDefault);
    property->_parse(text);
    return property.release();
}

KivCLIApplicationStatLogProperty* KivCLIApplicationStatLogProperty::createClone() const {
    auto clone = _allocate<KivCLIApplicationStatLogProperty>(__LINE__);
    clone->_copyInDeep(*this);
    return clone.release();
}

KivCLITransportStatLogProperty::~KivCLITransportStatLogProperty() = default;

KivCLITransportStatLogProperty* KivCLITransportStatLogProperty::createInstance(const std::string& name,
                                                                               const std::string& text,
                                                                               bool hasDefault) {
    auto property = _allocate<KivCLITransportStatLogProperty>(__LINE__, name, std::string(), !hasDefault);
    property->_parse(text);
    return property.release();
}

KivCLITransportStatLogProperty* KivCLITransportStatLogProperty::createClone() const {
    auto clone = _allocate<KivCLITransportStatLogProperty>(__LINE__);
    clone->_copyInDeep(*this);
    clone->amountOfCache_ = _cloneOf(amountOfCache_);
    return clone.release();
}

uint32_t KivCLITransportStatLogProperty::getAmountOfCache() const {
    return _checkPart(amountOfCache_, CLAZZ, __LINE__).getValue();
}

}  // namespace _kiv::_cli::_common::prop
