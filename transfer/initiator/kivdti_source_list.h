#pragma once

#include <cstdint>
#include <mutex>

namespace _kiv::driver::transfer::initiator {

class KivdtiSource;

// One link of the source list; it owns its source.
class KivdtiSourceListElement {
public:
    static constexpr const char* CLAZZ = "_kiv::driver::transfer::initiator::KivdtiSourceListElement";

    explicit KivdtiSourceListElement(KivdtiSource* source) : source_(source) {}
    KivdtiSourceListElement(const KivdtiSourceListElement&) = delete;
    KivdtiSourceListElement& operator=(const KivdtiSourceListElement&) = delete;
    virtual ~KivdtiSourceListElement();

    virtual KivdtiSource* getSource() const { return source_; }
    virtual KivdtiSourceListElement* getPrevious() const { return previous_; }
    virtual KivdtiSourceListElement* getNext() const { return next_; }
    virtual void setPrevious(KivdtiSourceListElement* element) { previous_ = element; }
    virtual void setNext(KivdtiSourceListElement* element) { next_ = element; }

private:
    KivdtiSourceListElement* previous_ = nullptr;
    KivdtiSourceListElement* next_ = nullptr;
    KivdtiSource* source_ = nullptr;
};

// The sources of one walk: appended to by the threads that learn of them while the finder's
// thread iterates. Append-only; one lock makes every operation atomic. A source appended once
// the iteration has reached the end is the next one handed out. It also keeps whether any source
// was found at all and whether every source is a directory to be reported as omitted.
class KivdtiSourceList {
public:
    static constexpr const char* CLAZZ = "_kiv::driver::transfer::initiator::KivdtiSourceList";

    KivdtiSourceList() = default;
    KivdtiSourceList(const KivdtiSourceList&) = delete;
    KivdtiSourceList& operator=(const KivdtiSourceList&) = delete;
    virtual ~KivdtiSourceList();

    // Both before the first add.
    virtual void setRegex(bool regex);
    virtual void setCheckOmitDir(bool check);
    virtual uint64_t getNumberOfSources();
    virtual void resetIterator();
    virtual bool hasNext();
    // The list keeps the source. LuzoIllegalStateException at the end.
    virtual KivdtiSource* next();
    // The number handed out minus 1.
    virtual int64_t getIndex();
    // Takes the source over, also when it fails (the source is then deleted); null raises
    // LuzoNullPointerException.
    virtual void add(KivdtiSource* source);
    virtual void finishSupply();
    virtual bool isSupplyFinished();
    // Still true while no source added so far was found.
    virtual bool isAnySourceNotFound();
    // Still true while every source added so far is a directory to be reported as omitted.
    virtual bool isAnySourceOmitDir();

private:
    std::mutex mutex_;
    KivdtiSourceListElement* head_ = nullptr;
    KivdtiSourceListElement* tail_ = nullptr;
    KivdtiSourceListElement* position_ = nullptr;
    uint64_t numberOfSources_ = 0;
    uint64_t handedOut_ = 0;
    bool regex_ = false;
    bool checkOmitDir_ = false;
    bool supplyFinished_ = false;
    bool noSourceFound_ = true;
    bool allOmitted_ = true;
};

}  // namespace _kiv::driver::transfer::initiator
