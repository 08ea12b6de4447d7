#pragma once

#include <cstddef>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "driver/kivd_file.h"
#include "foundation/rt/exceptions.h"

namespace _kiv::driver {

// A list of input files with one iterator and a supply-finished flag, each operation under the
// list's mutex. The list owns its files. An entry added while the iterator stands at the end is
// the next one handed out.
class KivdInputFileList {
public:
    static constexpr const char* CLAZZ = "_kiv::driver::KivdInputFileList";

    KivdInputFileList() = default;
    KivdInputFileList(const KivdInputFileList&) = delete;
    KivdInputFileList& operator=(const KivdInputFileList&) = delete;
    virtual ~KivdInputFileList() = default;

    // Takes the file; LuzoNullPointerException for null.
    virtual void add(KivdInputFile* file) {
        if (file == nullptr) {
            throw ::luzo::_rt::LuzoNullPointerException(CLAZZ, __LINE__);
        }
        std::unique_ptr<KivdInputFile> owned(file);
        std::lock_guard<std::mutex> lock(mutex_);
        files_.push_back(std::move(owned));
    }
    virtual size_t size() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return files_.size();
    }
    virtual void resetIterator() {
        std::lock_guard<std::mutex> lock(mutex_);
        position_ = 0;
    }
    virtual bool hasNext() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return position_ < files_.size();
    }
    // Borrowed from the list; null at the end.
    virtual KivdInputFile* next() {
        std::lock_guard<std::mutex> lock(mutex_);
        return position_ < files_.size() ? files_[position_++].get() : nullptr;
    }
    virtual void finishSupply() {
        std::lock_guard<std::mutex> lock(mutex_);
        supplyFinished_ = true;
    }
    virtual bool isSupplyFinished() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return supplyFinished_;
    }

private:
    mutable std::mutex mutex_;
    std::vector<std::unique_ptr<KivdInputFile>> files_;
    size_t position_ = 0;
    bool supplyFinished_ = false;
};

}  // namespace _kiv::driver
