/*
 * Turns every callback in the transfer callback lists into a pair of callback name and reason,
 * kept in arrival order. The list macros generate one recording override per name, and each
 * listener owns a single record that all its overrides append to. Tests read that record through
 * locked copies, even while transfer threads still report.
 */
#pragma once

// Transfer event listeners of both sides that record what they are told, standing in for the
// sides' real listeners in tests. Header-only; safe to call from several threads.

#include <cstdint>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "transfer/initiator/kivdti_event_listener.h"
#include "transfer/responder/kivdtr_event_listener.h"

namespace kiv_testing {

class KivdtEventRecord {
public:
    // The name is copied into a string, so the pointer need only last for the call.
    void add(const char* name, uint16_t reason) {
        std::lock_guard<std::mutex> lock(mutex_);
        events_.emplace_back(name, reason);
    }
    // Returns a snapshot: a reference would be read outside the lock while an append may
    // reallocate the vector.
    std::vector<std::pair<std::string, uint16_t>> events() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return events_;
    }
    size_t size() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return events_.size();
    }

private:
    mutable std::mutex mutex_;
    std::vector<std::pair<std::string, uint16_t>> events_;
};

// Stores 0 because the event is not read; a callback foo gives ("foo", 0).
#define KIV_TESTING_RECORD_RUN(name) \
    void name(::_kiv::driver::transfer::KivdtEvent&) override { record.add(#name, 0); }
#define KIV_TESTING_RECORD_EVENT(Event, name) \
    void name(Event& event) override { record.add(#name, event.getReason()); }

class KivdtiRecordingListener : public ::_kiv::driver::transfer::initiator::KivdtiEventListener {
public:
    using FileEvent = ::_kiv::driver::transfer::initiator::KivdtiFileEvent;
    using SyncFileEvent = ::_kiv::driver::transfer::initiator::KivdtiSyncFileEvent;
// The lists pass only a name, so this binds the event type, taken from the alias of the enclosing
// class.
#define KIV_TESTING_RECORD_FILE(name) KIV_TESTING_RECORD_EVENT(FileEvent, name)
#define KIV_TESTING_RECORD_SYNC(name) KIV_TESTING_RECORD_EVENT(SyncFileEvent, name)
    KIVDT_RUN_EVENT_CALLBACKS(KIV_TESTING_RECORD_RUN)
    KIVDTI_FILE_EVENT_CALLBACKS(KIV_TESTING_RECORD_FILE)
    KIVDTI_SYNC_FILE_EVENT_CALLBACKS(KIV_TESTING_RECORD_SYNC)
#undef KIV_TESTING_RECORD_FILE
#undef KIV_TESTING_RECORD_SYNC

    KivdtEventRecord record;
};

class KivdtrRecordingListener : public ::_kiv::driver::transfer::responder::KivdtrEventListener {
public:
    using FileEvent = ::_kiv::driver::transfer::responder::KivdtrFileEvent;
    using SyncFileEvent = ::_kiv::driver::transfer::responder::KivdtrSyncFileEvent;
// Here FileEvent means the responder's type.
#define KIV_TESTING_RECORD_FILE(name) KIV_TESTING_RECORD_EVENT(FileEvent, name)
#define KIV_TESTING_RECORD_SYNC(name) KIV_TESTING_RECORD_EVENT(SyncFileEvent, name)
    KIVDT_RUN_EVENT_CALLBACKS(KIV_TESTING_RECORD_RUN)
    KIVDTR_FILE_EVENT_CALLBACKS(KIV_TESTING_RECORD_FILE)
    KIVDTR_SYNC_FILE_EVENT_CALLBACKS(KIV_TESTING_RECORD_SYNC)
#undef KIV_TESTING_RECORD_FILE
#undef KIV_TESTING_RECORD_SYNC

    KivdtEventRecord record;
};

#undef KIV_TESTING_RECORD_RUN
#undef KIV_TESTING_RECORD_EVENT

}  // namespace kiv_testing
