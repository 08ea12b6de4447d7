/*
 * Keeps input files in a doubly linked list that one thread can fill while another walks it. The
 * public methods take the mutex and pass on to underscore methods that expect it to be held; as
 * std::mutex is not recursive, those must not call back into the public ones. Entries are freed
 * only by the destructor, which takes no lock, so a file handed out by next stays valid until then
 * and no thread may still be using the list at that point.
 */
#include "driver/kivd_input_file_list.h"

#include <memory>
#include <new>

#include "foundation/rt/exceptions.h"

namespace _kiv::driver {

namespace lr = ::luzo::_rt;

KivdInputFileListElement* KivdInputFileListElement::createInstance(KivdInputFile* file) {
    // Holds the file until the element exists, so a failed allocation frees it; release then
    // leaves the element as sole owner.
    std::unique_ptr<KivdInputFile> owned(file);
    auto* element = new (std::nothrow) KivdInputFileListElement(owned.get());
    if (element == nullptr) {
        throw lr::LuzoStdException(CLAZZ, __LINE__, std::bad_alloc());
    }
    owned.release();
    return element;
}

KivdInputFileListElement::~KivdInputFileListElement() {
    delete value_;
    value_ = nullptr;
    previous_ = nullptr;
    next_ = nullptr;
}

KivdInputFileList::~KivdInputFileList() {
    KivdInputFileListElement* element = head_;
    while (element != nullptr) {
        // Read before the delete, since the link is gone with the element.
        KivdInputFileListElement* next = element->getNext();
        delete element;
        element = next;
    }
    head_ = tail_ = cursor_ = nullptr;
}

uint64_t KivdInputFileList::size() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return _size();
}

void KivdInputFileList::resetIterator() {
    std::lock_guard<std::mutex> lock(mutex_);
    _resetIterator();
}

bool KivdInputFileList::hasNext() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return _hasNext();
}

KivdInputFile* KivdInputFileList::next() {
    std::lock_guard<std::mutex> lock(mutex_);
    return _next();
}

int64_t KivdInputFileList::getIndex() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return _getIndex();
}

void KivdInputFileList::add(KivdInputFile* file) {
    std::lock_guard<std::mutex> lock(mutex_);
    _add(file);
}

void KivdInputFileList::finishSupply() {
    std::lock_guard<std::mutex> lock(mutex_);
    _finishSupply();
}

bool KivdInputFileList::isSupplyFinished() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return _isSupplyFinished();
}

KivdInputFile* KivdInputFileList::_next() {
    if (cursor_ == nullptr) {
        return nullptr;
    }
    KivdInputFile* file = cursor_->getValue();
    if (file == nullptr) {
        throw lr::LuzoIllegalStateException(CLAZZ, __LINE__, "A list element holds no file.");
    }
    cursor_ = cursor_->getNext();
    // Counts files handed out, not positions: after two files and a reset, the next call returns
    // the first file again with getIndex giving 2.
    index_++;
    return file;
}

void KivdInputFileList::_add(KivdInputFile* file) {
    if (file == nullptr) {
        throw lr::LuzoNullPointerException(CLAZZ, __LINE__);
    }
    // Head and tail are either both null or both set. The file is deleted here because add has
    // already taken it over.
    if ((head_ == nullptr) != (tail_ == nullptr)) {
        delete file;
        throw lr::LuzoIllegalStateException(CLAZZ, __LINE__, "The list's head and tail disagree.");
    }
    KivdInputFileListElement* element = KivdInputFileListElement::createInstance(file);
    if (head_ == nullptr) {
        head_ = element;
    } else {
        element->setPrevious(tail_);
        tail_->setNext(element);
    }
    tail_ = element;
    // A null cursor means an empty list or one walked to its end; either way the new entry becomes
    // the next one. If the cursor still points at a waiting entry, it stays there to keep the
    // order.
    if (cursor_ == nullptr) {
        cursor_ = element;
    }
    size_++;
}

}  // namespace _kiv::driver
