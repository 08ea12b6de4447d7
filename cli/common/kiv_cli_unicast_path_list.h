#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "cli/common/kiv_cli_target_file_path.h"

namespace _kiv::_cli::_common {

// The source operands of one command line, in the order given; all of them go to one server,
// which the first entry decides.
class KivUnicastPathList {
public:
    static constexpr const char* CLAZZ = "_kiv::_cli::_common::KivUnicastPathList";

    KivUnicastPathList(const KivUnicastPathList&) = delete;
    KivUnicastPathList& operator=(const KivUnicastPathList&) = delete;
    virtual ~KivUnicastPathList();

    static KivUnicastPathList* createInstance(bool userNameAllowed, bool noUserNameAfterFirst);
    // Every line of the file is one operand; the file stays open while the list lives.
    static KivUnicastPathList* createByLoadFromPath(const std::string& path, uint16_t defaultPort,
                                                    bool bareHostAllowed, bool userNameAllowed,
                                                    bool noUserNameAfterFirst);

    // The new entry; the list keeps it.
    virtual TargetFilePath* addTargetFilePath(const std::string& description, uint16_t defaultPort,
                                              bool bareHostAllowed);
    // Spreads the first entry's server over every entry.
    virtual void applyHostAndPort();
    virtual void applyHostAndPort(const std::string& host, uint16_t port, bool remoteSpecifierRequired);
    virtual void applyPort(uint16_t port);
    virtual bool hasFirstTargetFilePath() const { return !entries_.empty(); }
    virtual TargetFilePath* getFirstTargetFilePath() const;
    virtual size_t getNumberOfTargetFilePaths() const { return entries_.size(); }
    virtual void resetTargetFilePathIterator() { position_ = 0; }
    virtual bool hasNextTargetFilePath() const { return position_ < entries_.size(); }
    virtual TargetFilePath* nextTargetFilePath();

protected:
    KivUnicastPathList(bool userNameAllowed, bool noUserNameAfterFirst)
        : userNameAllowed_(userNameAllowed), noUserNameAfterFirst_(noUserNameAfterFirst) {}

private:
    // Applies a change to copies of every entry and keeps them only when all succeed.
    template <typename Change>
    void _applyToAll(const Change& change);

    std::vector<std::unique_ptr<TargetFilePath>> entries_;
    size_t position_ = 0;
    bool userNameAllowed_;
    bool noUserNameAfterFirst_;
};

}  // namespace _kiv::_cli::_common
