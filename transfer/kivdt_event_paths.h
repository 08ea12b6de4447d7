#pragma once

#include <string>
#include <utility>

namespace _kiv::driver::transfer {

// The three paths of one file's event. A manager sends a dozen events per file and most listeners
// never read a path, so the paths may be left to be taken from the entry when first asked for.
// Such an object reads the entry, so the entry must outlive it; a copy holds the paths
// themselves, which is how a listener keeps an event. Not to be read by two threads at once.
class KivdtEventPaths {
public:
    // Fills the three paths from the entry given to defer().
    using Fill = void (*)(const void* entry, std::string& path, std::string& sourcePath,
                          std::string& destinationPath);

    KivdtEventPaths() = default;
    KivdtEventPaths(const KivdtEventPaths& other) { _copy(other); }
    KivdtEventPaths& operator=(const KivdtEventPaths& other) {
        if (this != &other) {
            _copy(other);
        }
        return *this;
    }
    ~KivdtEventPaths() = default;

    void set(std::string path, std::string sourcePath, std::string destinationPath) {
        fill_ = nullptr;
        entry_ = nullptr;
        path_ = std::move(path);
        sourcePath_ = std::move(sourcePath);
        destinationPath_ = std::move(destinationPath);
    }
    void defer(Fill fill, const void* entry) {
        path_.clear();
        sourcePath_.clear();
        destinationPath_.clear();
        fill_ = fill;
        entry_ = entry;
    }

    const std::string& path() const {
        _resolve();
        return path_;
    }
    const std::string& sourcePath() const {
        _resolve();
        return sourcePath_;
    }
    const std::string& destinationPath() const {
        _resolve();
        return destinationPath_;
    }

private:
    void _resolve() const {
        if (fill_ != nullptr) {
            const Fill fill = fill_;
            fill_ = nullptr;
            fill(entry_, path_, sourcePath_, destinationPath_);
            entry_ = nullptr;
        }
    }
    void _copy(const KivdtEventPaths& other) {
        other._resolve();
        fill_ = nullptr;
        entry_ = nullptr;
        path_ = other.path_;
        sourcePath_ = other.sourcePath_;
        destinationPath_ = other.destinationPath_;
    }

    mutable Fill fill_ = nullptr;
    mutable const void* entry_ = nullptr;
    mutable std::string path_;
    mutable std::string sourcePath_;
    mutable std::string destinationPath_;
};

}  // namespace _kiv::driver::transfer
