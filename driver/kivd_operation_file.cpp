#include "driver/kivd_operation_file.h"

#include "foundation/rt/exceptions.h"
#include "transport/kivt_clock.h"

namespace _kiv::driver {

namespace lr = ::luzo::_rt;

KivdOperationFile::~KivdOperationFile() { _destruct(); }

void KivdOperationFile::_destruct() { _setStateAndReason(0, 0); }

KivdOperationFile* KivdOperationFile::createClone() const {
    throw lr::LuzoRuntimeException(CLAZZ, __LINE__);
}

uint8_t KivdOperationFile::_updateState(uint8_t state, uint8_t* previous) {
    if (previous != nullptr) {
        *previous = state_.load(std::memory_order_relaxed);
    }
    state_.store(state, std::memory_order_relaxed);
    return state;
}

uint8_t KivdOperationFile::_updateState(uint8_t state, uint16_t reason, uint8_t* previous) {
    _updateState(state, previous);
    reason_.store(reason, std::memory_order_relaxed);
    return state;
}

void KivdOperationFile::_setStateAndReason(uint8_t state, uint16_t reason) {
    state_.store(state, std::memory_order_relaxed);
    reason_.store(reason, std::memory_order_relaxed);
}

std::string KivdOperationFile::normalizePrefixedPathSeparator(const std::string& path) {
    if (path.size() < 2 || path.compare(0, 2, "./") != 0) {
        return path;
    }
    std::string rest = path.substr(2);
    if (rest.empty()) {
        throw lr::LuzoIllegalArgumentException(CLAZZ, __LINE__);
    }
    return rest;
}

KivdOperationFileMap::KivdOperationFileMap() { files_.max_load_factor(1.0f); }

KivdOperationFileMap::~KivdOperationFileMap() = default;

size_t KivdOperationFileMap::size() {
    std::lock_guard<std::mutex> lock(mutex_);
    return files_.size();
}

bool KivdOperationFileMap::_cond_satisfied_to_put() {
    const size_t count = files_.size();
    return count < capacity_.load(std::memory_order_relaxed) && count < MAX_ENTRIES;
}

void KivdOperationFileMap::waitForPut(unsigned int microseconds) {
    std::unique_lock<std::mutex> lock(mutex_);
    if (_cond_satisfied_to_put()) {
        return;
    }
    const long long wait =
        static_cast<int>(microseconds) <= 0 ? DEFAULT_WAIT_MICROSECONDS : static_cast<long long>(microseconds);
    ::_kiv::transport::KivtTimeSource::current().waitFor(cond_, lock, wait);
}

bool KivdOperationFileMap::put(unsigned int sequence, KivdOperationFile* file, KivdOperationFile** previous) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!_cond_satisfied_to_put()) {
        return false;
    }
    KivdOperationFile* replaced = nullptr;
    auto found = files_.find(sequence);
    if (found != files_.end()) {
        replaced = found->second;
        found->second = file;
    } else {
        files_.emplace(sequence, file);
    }
    if (previous != nullptr) {
        *previous = replaced;
    }
    cond_.notify_all();
    return true;
}

KivdOperationFile* KivdOperationFileMap::get(unsigned int sequence) {
    std::lock_guard<std::mutex> lock(mutex_);
    auto found = files_.find(sequence);
    return found != files_.end() ? found->second : nullptr;
}

KivdOperationFile* KivdOperationFileMap::remove(unsigned int sequence) {
    std::lock_guard<std::mutex> lock(mutex_);
    KivdOperationFile* removed = nullptr;
    auto found = files_.find(sequence);
    if (found != files_.end()) {
        removed = found->second;
        files_.erase(found);
    }
    cond_.notify_all();
    return removed;
}

void KivdOperationFileMap::_destructFiles() {
    std::lock_guard<std::mutex> lock(mutex_);
    for (auto& entry : files_) {
        delete entry.second;
    }
    files_.clear();
    cond_.notify_all();
}

void KivdOperationFileMap::_destruct() {
    _destructFiles();
    capacity_.store(0, std::memory_order_relaxed);
}

KivdOperationFileQueue::~KivdOperationFileQueue() = default;

size_t KivdOperationFileQueue::size() {
    std::lock_guard<std::mutex> lock(mutex_);
    return count_;
}

bool KivdOperationFileQueue::offer(KivdOperationFile* file) {
    std::lock_guard<std::mutex> lock(mutex_);
    return _offer(file);
}

bool KivdOperationFileQueue::offerInLock(KivdOperationFile* file) { return _offer(file); }

KivdOperationFile* KivdOperationFileQueue::poll() {
    std::lock_guard<std::mutex> lock(mutex_);
    return _poll();
}

KivdOperationFile* KivdOperationFileQueue::pollInLock() { return _poll(); }

bool KivdOperationFileQueue::_offer(KivdOperationFile* file) {
    if (count_ >= capacity_.load(std::memory_order_relaxed)) {
        return false;
    }
    files_.push_back(file);
    ++count_;
    cond_.notify_all();
    return true;
}

KivdOperationFile* KivdOperationFileQueue::_poll() {
    if (count_ == 0) {
        return nullptr;
    }
    KivdOperationFile* file = files_.front();
    files_.pop_front();
    --count_;
    cond_.notify_all();
    return file;
}

}  // namespace _kiv::driver
