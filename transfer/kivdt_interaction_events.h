/*
 * Carries the two yes/no questions of a file transfer, and their answers, between the code that
 * asks and the handler that decides. The asker fills an event through its setters, passes it to a
 * handler and reads getValue from the response it gets back. Events keep their own copies of
 * paths, sizes and times, so nothing passed to a setter has to outlive the call. The setters do
 * not depend on one another and may run in any order; what is never set reads as false, zero or
 * empty. There is no locking here.
 */
#pragma once

#include <time.h>

#include <cstdint>
#include <string>

#include "foundation/util/interaction/luzo_interactive_event.h"

namespace _kiv::driver::transfer::interaction {

// A modification time as broken-down local time: the nine calendar fields and the offset
// from UTC; the time-zone name is not kept.
class KivdtEventDateTime {
public:
    static constexpr const char* CLAZZ = "_kiv::driver::transfer::interaction::KivdtEventDateTime";

    // Null is a LuzoNullPointerException naming clazz.
    void set(const tm* time, const char* clazz);
    // Copies the stored fields into the caller's tm; a null time is refused just as in set, with
    // clazz as the class named. Before any set the calendar fields come out as 0, which is not a
    // real date, since a day of the month starts at 1.
    void query(tm* time, const char* clazz) const;

private:
    // The fields keep the encoding of tm: months count from 0 and years from 1900, so 29 February
    // 2024 is held as dayOfMonth_ 29, month_ 1 and year_ 124.
    int second_ = 0;
    int minute_ = 0;
    int hour_ = 0;
    int dayOfMonth_ = 0;
    int month_ = 0;
    int year_ = 0;
    int dayOfWeek_ = 0;
    int dayOfYear_ = 0;
    int daylightSaving_ = 0;
    // Seconds east of UTC, as in tm_gmtoff: 3600 is one hour ahead.
    long utcOffset_ = 0;
};

// May an existing destination file be replaced by the incoming one?
class KivdtOverwriteConfirmationEvent : public ::luzo::util::interaction::LuzoConfirmationEvent {
public:
    static constexpr const char* CLAZZ = "_kiv::driver::transfer::interaction::KivdtOverwriteConfirmationEvent";

    ~KivdtOverwriteConfirmationEvent() override = default;

    virtual void setInitiator(bool initiator) { initiator_ = initiator; }
    virtual bool isInitiator() const { return initiator_; }
    // The path that the terminal prompt shows; it is stored apart from the source and destination
    // paths, and setting one does not change the others.
    virtual void setPath(const std::string& path) { path_ = path; }
    virtual std::string getPath() const { return path_; }
    virtual void setSourcePath(const std::string& path) { sourcePath_ = path; }
    virtual std::string getSourcePath() const { return sourcePath_; }
    virtual void setSourceSize(int64_t size) { sourceSize_ = size; }
    virtual int64_t getSourceSize() const { return sourceSize_; }
    // Passes this event's CLAZZ, so a null time is reported under the event's name and not under
    // that of the helper that stores it.
    virtual void setSourceDateAndTimeModified(const tm* time) { sourceTime_.set(time, CLAZZ); }
    virtual void querySourceDataAndTimeModified(tm* time) const { sourceTime_.query(time, CLAZZ); }
    virtual void setDestinationPath(const std::string& path) { destinationPath_ = path; }
    virtual std::string getDestinationPath() const { return destinationPath_; }
    virtual void setDestinationSize(int64_t size) { destinationSize_ = size; }
    virtual int64_t getDestinationSize() const { return destinationSize_; }
    virtual void setDestinationDateAndTimeModified(const tm* time) { destinationTime_.set(time, CLAZZ); }
    virtual void queryDestinationDataAndTimeModified(tm* time) const { destinationTime_.query(time, CLAZZ); }

private:
    bool initiator_ = false;
    std::string path_;
    std::string sourcePath_;
    int64_t sourceSize_ = 0;
    KivdtEventDateTime sourceTime_;
    std::string destinationPath_;
    int64_t destinationSize_ = 0;
    KivdtEventDateTime destinationTime_;
};

// Should this file be transferred at all?
class KivdTransferFileFilterEvent : public ::luzo::util::interaction::LuzoConfirmationEvent {
public:
    static constexpr const char* CLAZZ = "_kiv::driver::transfer::interaction::KivdTransferFileFilterEvent";

    // Bits of the information words.
    static constexpr uint32_t INFO_EXISTS_ = 0x1;
    // The kinds sit in the top byte, bits 24 to 26, apart from the exists bit at the bottom. This
    // is why one kind can be swapped for another without touching the low 24 bits: an existing
    // file is 0x1000001, an existing directory 0x2000001.
    static constexpr uint32_t INFO_FILE_ = 0x1000000;
    static constexpr uint32_t INFO_DIRECTORY_ = 0x2000000;
    static constexpr uint32_t INFO_SYMBOLIC_LINK_ = 0x4000000;

    ~KivdTransferFileFilterEvent() override = default;

    virtual void setInitiator(bool initiator) { initiator_ = initiator; }
    virtual bool isInitiator() const { return initiator_; }
    // Sets the one kind given, keeping the low 24 bits, and the exists bit; two kinds, or
    // exists without a kind, is a LuzoIllegalArgumentException; all false changes nothing.
    virtual void setSourceInfo(bool isFile, bool isDirectory, bool isSymbolicLink, bool exists) {
        // The new word is built from the current one, so calls add up: after an existing file
        // (0x1000001), a directory with exists false gives 0x2000001, the exists bit still set.
        // When _makeInfo throws, the assignment does not happen and the old word stays.
        sourceInfo_ = _makeInfo(sourceInfo_, isFile, isDirectory, isSymbolicLink, exists);
    }
    virtual uint32_t getSourceInfo() const { return sourceInfo_; }
    virtual void setSourceIndex(uint32_t index) { sourceIndex_ = index; }
    virtual uint32_t getSourceIndex() const { return sourceIndex_; }
    virtual void setSourcePath(const std::string& path) { sourcePath_ = path; }
    virtual std::string getSourcePath() const { return sourcePath_; }
    virtual void setSourceSize(int64_t size) { sourceSize_ = size; }
    virtual int64_t getSourceSize() const { return sourceSize_; }
    virtual void setSourceDateAndTimeModified(const tm* time) { sourceTime_.set(time, CLAZZ); }
    virtual void querySourceDataAndTimeModified(tm* time) const { sourceTime_.query(time, CLAZZ); }
    // Follows the same rules as setSourceInfo, on a word of its own.
    virtual void setDestinationInfo(bool isFile, bool isDirectory, bool isSymbolicLink, bool exists) {
        destinationInfo_ = _makeInfo(destinationInfo_, isFile, isDirectory, isSymbolicLink, exists);
    }
    virtual uint32_t getDestinationInfo() const { return destinationInfo_; }
    virtual void setDestinationPath(const std::string& path) { destinationPath_ = path; }
    virtual std::string getDestinationPath() const { return destinationPath_; }
    virtual void setDestinationSize(int64_t size) { destinationSize_ = size; }
    virtual int64_t getDestinationSize() const { return destinationSize_; }
    virtual void setDestinationDateAndTimeModified(const tm* time) { destinationTime_.set(time, CLAZZ); }
    virtual void queryDestinationDataAndTimeModified(tm* time) const { destinationTime_.query(time, CLAZZ); }

private:
    static uint32_t _makeInfo(uint32_t word, bool isFile, bool isDirectory, bool isSymbolicLink, bool exists);

    bool initiator_ = false;
    uint32_t sourceInfo_ = 0;
    uint32_t sourceIndex_ = 0;
    std::string sourcePath_;
    int64_t sourceSize_ = 0;
    KivdtEventDateTime sourceTime_;
    // Stays 0 for a destination described with all four flags false; the manager then leaves the
    // size and time below unset too, so they read as zeros.
    uint32_t destinationInfo_ = 0;
    std::string destinationPath_;
    int64_t destinationSize_ = 0;
    KivdtEventDateTime destinationTime_;
};

// Overwrite or not, and whether the answer holds for every later question of this side.
class KivdtOverwriteConfirmationEventResponse : public ::luzo::util::interaction::LuzoConfirmationEventResponse {
public:
    static constexpr const char* CLAZZ =
        "_kiv::driver::transfer::interaction::KivdtOverwriteConfirmationEventResponse";

    // A new response the caller deletes.
    static KivdtOverwriteConfirmationEventResponse* createInstance(bool value, bool toAll);

    // With toAll the value counts in both directions: (true, true) is yes to all, (false, true) is
    // no to all.
    KivdtOverwriteConfirmationEventResponse(bool value, bool toAll) : value_(value), toAll_(toAll) {}
    ~KivdtOverwriteConfirmationEventResponse() override = default;

    bool getValue() const override { return value_; }
    // Not part of the base response, so the asker has to cast to this class before it can read it.
    virtual bool getToAll() const { return toAll_; }

private:
    bool value_;
    bool toAll_;
};

// Transfer the file (true) or skip it.
class KivdTransferFileFilterEventResponse : public ::luzo::util::interaction::LuzoConfirmationEventResponse {
public:
    static constexpr const char* CLAZZ = "_kiv::driver::transfer::interaction::KivdTransferFileFilterEventResponse";

    // A new response the caller deletes.
    static KivdTransferFileFilterEventResponse* createInstance(bool value);

    explicit KivdTransferFileFilterEventResponse(bool value) : value_(value) {}
    ~KivdTransferFileFilterEventResponse() override = default;

    // There is no "to all" here; the manager asks again for each file.
    bool getValue() const override { return value_; }

private:
    bool value_;
};

}  // namespace _kiv::driver::transfer::interaction
