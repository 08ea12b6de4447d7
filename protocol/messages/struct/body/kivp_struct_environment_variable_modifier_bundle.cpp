#include "protocol/messages/struct/body/kivp_struct_environment_variable_modifier_bundle.h"

#include <memory>
#include <new>

#include "foundation/rt/exceptions.h"
#include "protocol/messages/filter/kivp_message_io_filter.h"

namespace _kiv::proto::msg::_struct::body {

using Record = KivpStructEnvironmentVariableModifier;

KivpStructEnvironmentVariableModifierBundle::~KivpStructEnvironmentVariableModifierBundle() = default;

uint32_t KivpStructEnvironmentVariableModifierBundle::_length() const noexcept {
    uint32_t total = 0;
    for (size_t i = 0; i < list_.size(); ++i) {
        total += list_.at(i)->_length();
    }
    return total;
}

void KivpStructEnvironmentVariableModifierBundle::_fix2send() {
    for (size_t i = 0; i < list_.size(); ++i) {
        Record* record = list_.at(i);
        record->_fix2send();
        if (i + 1 == list_.size()) {
            record->setFlags(Record::FLAGS_LAST_);
        } else {
            record->clearFlags(Record::FLAGS_LAST_);
        }
    }
}

size_t KivpStructEnvironmentVariableModifierBundle::s_send(filter::KivpMessageIOFilter* filter) {
    size_t total = 0;
    for (size_t i = 0; i < list_.size(); ++i) {
        list_.at(i)->s_send(filter);
        total += list_.at(i)->_length();
    }
    return total;
}

size_t KivpStructEnvironmentVariableModifierBundle::s_recv(filter::KivpMessageIOFilter* filter, size_t limit) {
    size_t total = 0;
    Record* reading = nullptr;
    do {
        std::unique_ptr<Record> record = KivpStructEntryList<Record>::create(CLAZZ, __LINE__);
        reading = record.get();
        list_.append(CLAZZ, __LINE__, std::move(record));
        total += reading->s_recv(filter, limit - total);
    } while (!reading->hasFlags(Record::FLAGS_LAST_));
    return total;
}

}  // namespace _kiv::proto::msg::_struct::body
