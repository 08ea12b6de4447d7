#pragma once

#include <cstdint>
#include <mutex>

#include "protocol/session/records/kivd_file.h"

namespace _kiv::driver {

// One entry of an input file list: owns its file; the links are the list's.
class KivdInputFileListElement {
public:
    static constexpr const char* CLAZZ = "_kiv::driver::KivdInputFileListElement";

    // LuzoStdException when it cannot be allocated; takes the file.
    static KivdInputFileListElement* createInstance(KivdInputFile* file);
    KivdInputFileListElement(const KivdInputFileListElement&) = delete;
    KivdInputFileListElement& operator=(const KivdInputFileListElement&) = delete;
    virtual ~KivdInputFileListElement();

    virtual KivdInputFile* getValue() const { return value_; }
    virtual KivdInputFileListElement* getPrevious() const { return previous_; }
    virtual KivdInputFileListElement* getNext() const { return next_; }
    virtual void setPrevious(KivdInputFileListElement* element) { previous_ = element; }
    virtual void setNext(KivdInputFileListElement* element) { next_ = element; }

private:
    explicit KivdInputFileListElement(KivdInputFile* file) : value_(file) {}

    KivdInputFile* value_ = nullptr;
    KivdInputFileListElement* previous_ = nullptr;
    KivdInputFileListElement* next_ = nullptr;
};

// A list of input files with one iterator and a supply-finished flag, each operation under the
// list's mutex: a finder's module thread walks it while the session's receiver thread adds the
// sources that arrive in requests. The list owns its files. An entry added while the iterator
// stands at the end is the next one handed out.
class KivdInputFileList {
public:
    static constexpr const char* CLAZZ = "_kiv::driver::KivdInputFileList";

    KivdInputFileList() = default;
    KivdInputFileList(const KivdInputFileList&) = delete;
    KivdInputFileList& operator=(const KivdInputFileList&) = delete;
    virtual ~KivdInputFileList();

    virtual uint64_t size() const;
    // Back to the first entry; the index keeps counting.
    virtual void resetIterator();
    virtual bool hasNext() const;
    // Borrowed from the list; null at the end, which the finders take for "nothing yet".
    virtual KivdInputFile* next();
    // The index of the file last handed out by next, -1 before the first.
    virtual int64_t getIndex() const;
    // Takes the file; LuzoNullPointerException for null.
    virtual void add(KivdInputFile* file);
    virtual void finishSupply();
    virtual bool isSupplyFinished() const;

private:
    uint64_t _size() const { return size_; }
    void _resetIterator() { cursor_ = head_; }
    bool _hasNext() const { return cursor_ != nullptr; }
    KivdInputFile* _next();
    int64_t _getIndex() const { return static_cast<int64_t>(index_) - 1; }
    void _add(KivdInputFile* file);
    void _finishSupply() { supplyFinished_ = true; }
    bool _isSupplyFinished() const { return supplyFinished_; }

    mutable std::mutex mutex_;
    KivdInputFileListElement* head_ = nullptr;
    KivdInputFileListElement* tail_ = nullptr;
    KivdInputFileListElement* cursor_ = nullptr;
    uint64_t size_ = 0;
    uint64_t index_ = 0;
    bool supplyFinished_ = false;
};

}  // namespace _kiv::driver
