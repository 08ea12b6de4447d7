#pragma once

#include <atomic>
#include <cstdint>
#include <limits>
#include <memory>
#include <mutex>
#include <string>

#include "driver/kivd_operation_file.h"
#include "foundation/rt/exceptions.h"
#include "foundation/rt/reasons.h"

namespace _kiv::driver {

// The files in flight of a single-operation client half and their reports, the same for every
// such operation: the map by sequence, each entry's state moves with its record line, counter
// and event in a fixed order (state, record, removal, counter, event, deletion).
// `Flag` is the entry's done flag the file events carry (created, renamed).
template <class File, class FileEvent, class EventListener, class OutputListener, auto Flag>
class KivdOperationClientFiles {
public:
    static constexpr uint8_t STATE_CONFIRMING_ = 1;
    static constexpr uint8_t STATE_ACCEPTED_ = 18;
    static constexpr uint8_t STATE_NOTIFYING_ = 49;
    static constexpr uint8_t STATE_COMPLETED_ = 127;
    static constexpr uint8_t STATE_REJECTED_ = 254;
    static constexpr uint8_t STATE_ERROR_ = 255;
    static constexpr uint16_t REASON_OUT_OF_DOC_ROOT_ = ::_kiv::reason::FILE_OUT_OF_DOC_ROOT;

    KivdOperationClientFiles(const char* clazz, EventListener* defaultEvents, OutputListener* defaultOutput)
        : clazz_(clazz),
          defaultEvents_(defaultEvents),
          defaultOutput_(defaultOutput),
          events_(defaultEvents),
          output_(defaultOutput) {
        map_.setCapacity(std::numeric_limits<size_t>::max());
    }

    // Null puts the default back.
    void setEventListener(EventListener* listener) { events_ = listener != nullptr ? listener : defaultEvents_; }
    void setOutputListener(OutputListener* listener) { output_ = listener != nullptr ? listener : defaultOutput_; }
    EventListener* eventListener() const { return events_.load(); }

    // The entry of that sequence, or a new one; null when the map refuses a new entry.
    File* ensure(uint32_t sequence, uint32_t sourceIndex, const std::string& path, bool asDirectory,
                 bool destinationAsDirectory, bool* created) {
        if (created != nullptr) {
            *created = false;
        }
        if (auto* found = static_cast<File*>(map_.get(sequence)); found != nullptr) {
            return found;
        }
        auto entry = std::make_unique<File>(sequence, sourceIndex, path, asDirectory, destinationAsDirectory);
        KivdOperationFile* previous = nullptr;
        if (!map_.put(sequence, entry.get(), &previous)) {
            return nullptr;
        }
        if (created != nullptr) {
            *created = true;
        }
        return entry.release();
    }
    File* query(uint32_t sequence) { return static_cast<File*>(map_.get(sequence)); }
    File* remove(uint32_t sequence) { return static_cast<File*>(map_.remove(sequence)); }
    size_t size() { return map_.size(); }

    void notifyWaiting(File* entry) { _step(entry, 0, &EventListener::fileOnWaiting); }
    void notifyConfirming(File* entry) { _step(entry, STATE_CONFIRMING_, &EventListener::fileOnConfirming); }
    void notifyAccepted(File* entry) { _step(entry, STATE_ACCEPTED_, &EventListener::fileOnAccepted); }
    void notifyNotifying(File* entry) { _step(entry, STATE_NOTIFYING_, &EventListener::fileOnNotifying); }
    // The three endings take the entry out of the map and give up the map's hold on it.
    void notifyCompleted(File* entry) { _end(entry, STATE_COMPLETED_, 0); }
    void notifyRejected(File* entry, uint16_t reason) { _end(entry, STATE_REJECTED_, reason); }
    void notifyError(File* entry, uint16_t reason) { _end(entry, STATE_ERROR_, reason); }
    // Gives up one hold; the last deletes the entry.
    static void release(File* entry) {
        if (entry != nullptr && entry->release()) {
            delete entry;
        }
    }

    uint64_t completed() const { return _count(completed_); }
    uint64_t rejected() const { return _count(rejected_); }
    uint64_t error() const { return _count(error_); }

private:
    class Map : public KivdOperationFileMap {
    public:
        ~Map() override { _destructFiles(); }
    };

    void _check(const File* entry) const {
        if (entry == nullptr) {
            throw ::luzo::_rt::LuzoNullPointerException(clazz_, __LINE__, "The given input transfer file is null.");
        }
    }
    FileEvent _eventOf(const File& entry, uint16_t reason) const {
        FileEvent event;
        event.setValues(entry.getSourceIndex(), entry.getSequence(), entry.getSpecifier(), (entry.*Flag)(), reason);
        return event;
    }
    void _step(File* entry, uint8_t state, void (EventListener::*raise)(FileEvent&)) {
        _check(entry);
        FileEvent event = _eventOf(*entry, 0);
        entry->updateState(state, nullptr);
        (events_.load()->*raise)(event);
    }
    void _end(File* entry, uint8_t state, uint16_t reason) {
        _check(entry);
        FileEvent event = _eventOf(*entry, reason);
        uint8_t previous = 0;
        entry->updateState(state, reason, &previous);
        // An entry ends once: a second ending (a peer repeating itself) changes nothing more.
        if (previous == STATE_COMPLETED_ || previous == STATE_REJECTED_ || previous == STATE_ERROR_) {
            return;
        }
        OutputListener* output = output_.load();
        const uint32_t index = entry->getSourceIndex();
        const uint32_t sequence = entry->getSequence();
        if (state == STATE_COMPLETED_) {
            output->onFileCompleted(index, sequence, "OK", 0, entry->getSpecifier());
        } else if (reason != REASON_OUT_OF_DOC_ROOT_) {
            if (state == STATE_REJECTED_) {
                output->onFileRejected(index, sequence, reason::isFailure(reason) ? "NG" : "OK", reason,
                                       entry->getSpecifier());
            } else {
                output->onFileError(index, sequence, "NG", reason, entry->getSpecifier());
            }
        }
        if (map_.get(sequence) == entry) {
            map_.remove(sequence);
        }
        {
            std::lock_guard<std::mutex> lock(counterMutex_);
            (state == STATE_COMPLETED_ ? completed_ : state == STATE_REJECTED_ ? rejected_ : error_)++;
        }
        EventListener* listener = events_.load();
        if (state == STATE_COMPLETED_) {
            listener->fileOnCompleted(event);
        } else if (state == STATE_REJECTED_) {
            listener->fileOnRejected(event);
        } else {
            listener->fileOnError(event);
        }
        release(entry);
    }
    uint64_t _count(const uint64_t& counter) const {
        std::lock_guard<std::mutex> lock(counterMutex_);
        return counter;
    }

    const char* const clazz_;
    EventListener* const defaultEvents_;
    OutputListener* const defaultOutput_;
    Map map_;
    std::atomic<EventListener*> events_;
    std::atomic<OutputListener*> output_;
    mutable std::mutex counterMutex_;
    uint64_t completed_ = 0;
    uint64_t rejected_ = 0;
    uint64_t error_ = 0;
};

}  // namespace _kiv::driver
