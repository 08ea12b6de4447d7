#pragma once

#include <cstdint>
#include <string>

#include "driver/transfer/kivdt_file.h"

namespace _kiv::driver::transfer::initiator {

// A directory of the listing that a file entry implies; the file request carries its attributes
// so that the receiving side can create it as the source has it.
class KivdtiDirectory : public ::_kiv::driver::transfer::KivdtDirectory {
public:
    static constexpr const char* CLAZZ = "_kiv::driver::transfer::initiator::KivdtiDirectory";

    using KivdtDirectory::KivdtDirectory;

    void readFileAttributes();
    uint8_t getFileAttributesType() const;
    uint64_t getFileAttributesLength() const;
    const uint8_t* getFileAttributesPtr() const;
    // Relative to the source, host encoding.
    const std::string& getRelative() const;
};

// The sending side's entry of one thing to send: how the peer is to create it, its digest and
// the directories it implies.
class KivdtiFile : public ::_kiv::driver::transfer::KivdtFile {
public:
    static constexpr const char* CLAZZ = "_kiv::driver::transfer::initiator::KivdtiFile";

    using KivdtFile::KivdtFile;

    bool isToPerformAsDirectory() const;
    bool isToPerformAsLink() const;
    bool isToPerformAsDevice() const;
    bool isToPerformAsSpecial() const;
    bool isPathSpecifier() const;
    bool isRelativeSpecifier() const;
    // Host encoding.
    const std::string& getLinkTargetName() const;
    bool isResumeRequest() const;
    bool hasDigest() const;
    uint8_t getDigestAlgorithm() const;
    uint16_t getDigestLength() const;
    const uint8_t* getDigestPtr() const;
    uint64_t getNumberOfDirectories() const;
    // Null when absent.
    KivdtiDirectory* getDirectory(uint64_t index) const;
};

}  // namespace _kiv::driver::transfer::initiator
