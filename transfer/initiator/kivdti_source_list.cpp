#include "transfer/initiator/kivdti_source_list.h"

#include <memory>
#include <new>

#include "driver/kivd_utility.h"
#include "foundation/rt/exceptions.h"
#include "transfer/initiator/kivdti_source.h"
#include "transfer/kivdt_file.h"

namespace _kiv::driver::transfer::initiator {

namespace lr = ::luzo::_rt;

KivdtiSourceListElement::~KivdtiSourceListElement() { delete source_; }

KivdtiSourceList::~KivdtiSourceList() {
    // Iteratively: a long list must not recurse through its links.
    KivdtiSourceListElement* element = head_;
    while (element != nullptr) {
        KivdtiSourceListElement* next = element->getNext();
        delete element;
        element = next;
    }
}

void KivdtiSourceList::setRegex(bool regex) {
    std::lock_guard<std::mutex> lock(mutex_);
    regex_ = regex;
}

void KivdtiSourceList::setCheckOmitDir(bool check) {
    std::lock_guard<std::mutex> lock(mutex_);
    checkOmitDir_ = check;
}

uint64_t KivdtiSourceList::getNumberOfSources() {
    std::lock_guard<std::mutex> lock(mutex_);
    return numberOfSources_;
}

void KivdtiSourceList::resetIterator() {
    std::lock_guard<std::mutex> lock(mutex_);
    position_ = head_;
}

bool KivdtiSourceList::hasNext() {
    std::lock_guard<std::mutex> lock(mutex_);
    return position_ != nullptr;
}

KivdtiSource* KivdtiSourceList::next() {
    std::lock_guard<std::mutex> lock(mutex_);
    if (position_ == nullptr || position_->getSource() == nullptr) {
        throw lr::LuzoIllegalStateException(CLAZZ, __LINE__, "No further source is in the list.");
    }
    KivdtiSource* source = position_->getSource();
    position_ = position_->getNext();
    handedOut_++;
    return source;
}

int64_t KivdtiSourceList::getIndex() {
    std::lock_guard<std::mutex> lock(mutex_);
    return static_cast<int64_t>(handedOut_) - 1;
}

void KivdtiSourceList::add(KivdtiSource* source) {
    if (source == nullptr) {
        throw lr::LuzoNullPointerException(CLAZZ, __LINE__);
    }
    std::unique_ptr<KivdtiSource> owned(source);
    std::lock_guard<std::mutex> lock(mutex_);
    if ((head_ == nullptr) != (tail_ == nullptr)) {
        throw lr::LuzoIllegalStateException(CLAZZ, __LINE__, "The source list is broken.");
    }
    // Judged before linking, so a failing file query leaves the list as it was.
    // A source under a directory the user may not search is there, and no directory to omit: the
    // finder names it as denied.
    bool noSourceFound = noSourceFound_;
    if (noSourceFound) {
        try {
            noSourceFound = !regex_ && !KivdUtility::hasWildcards(source->getName()) && !source->exists(true);
        } catch (const lr::LuzoSecurityException&) {
            noSourceFound = false;
        } catch (const lr::LuzoException&) {
            // One whose whole path is longer than the system takes is there for its walk to name.
            if (!KivdtFile::isNameTooLong(source->getPath())) throw;
            noSourceFound = false;
        }
    }
    bool allOmitted = allOmitted_;
    if (!checkOmitDir_) {
        allOmitted = false;
    } else if (allOmitted) {
        try {
            allOmitted = !regex_ && !KivdUtility::hasWildcards(source->getName()) && source->isDirectory(false);
        } catch (const lr::LuzoSecurityException&) {
            allOmitted = false;
        } catch (const lr::LuzoException&) {
            if (!KivdtFile::isNameTooLong(source->getPath())) throw;
            allOmitted = false;
        }
    }
    KivdtiSourceListElement* element = nullptr;
    try {
        element = new KivdtiSourceListElement(owned.get());
    } catch (const std::bad_alloc& e) {
        throw lr::LuzoStdException(CLAZZ, __LINE__, e);
    }
    owned.release();
    if (tail_ == nullptr) {
        head_ = element;
    } else {
        tail_->setNext(element);
        element->setPrevious(tail_);
    }
    tail_ = element;
    if (position_ == nullptr) {
        position_ = element;
    }

    noSourceFound_ = noSourceFound;
    allOmitted_ = allOmitted;
    numberOfSources_++;
}

void KivdtiSourceList::finishSupply() {
    std::lock_guard<std::mutex> lock(mutex_);
    supplyFinished_ = true;
}

bool KivdtiSourceList::isSupplyFinished() {
    std::lock_guard<std::mutex> lock(mutex_);
    return supplyFinished_;
}

bool KivdtiSourceList::isAnySourceNotFound() {
    std::lock_guard<std::mutex> lock(mutex_);
    return noSourceFound_;
}

bool KivdtiSourceList::isAnySourceOmitDir() {
    std::lock_guard<std::mutex> lock(mutex_);
    return allOmitted_;
}

}  // namespace _kiv::driver::transfer::initiator
