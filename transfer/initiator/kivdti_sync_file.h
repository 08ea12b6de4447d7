#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "transfer/kivdt_file.h"

namespace _kiv::driver::transfer::initiator {

// The sending side's entry of one destination entry the receiving peer asks about: whether it
// still exists at a source. Its file object is the path at the source that the specifier names,
// loaded by setSource.
class KivdtiSyncFile : public ::_kiv::driver::transfer::KivdtSyncFile {
public:
    static constexpr const char* CLAZZ = "_kiv::driver::transfer::initiator::KivdtiSyncFile";

    // The specifier as the peer sent it; allocation failure is a LuzoStdException.
    static KivdtiSyncFile* createInstance(uint32_t sequence, const std::string& specifier);
    ~KivdtiSyncFile() override;

    uint8_t updateState(uint8_t state, uint8_t* previous) override;
    uint8_t updateState(uint8_t state, uint16_t reason, uint8_t* previous) override;
    // Points the entry at the source path its specifier names: below the source when the source
    // is walked as a directory, the source itself when it is a single file of that name. False,
    // nothing changed, when the source does not take the specifier. A specifier that is absolute
    // or climbs with ".." is taken by no source.
    // relativeName, when given: the name under which the source's entries travel with
    // --relative (relativeNameOf the source as given), instead of its last name.
    virtual bool setSource(const ::_kiv::_rt::KivFile& source, uint32_t sourceIndex, bool asDirectory,
                           const std::string* relativeName = nullptr);
    virtual bool hasFixedSourceIndex() const;
    // LuzoIllegalStateException while no source index is fixed.
    virtual uint32_t getFixedSourceIndex() const;
    virtual void fixSourceIndex(uint32_t index);
    virtual void setAbortReason(uint16_t reason);
    virtual uint16_t getAbortReason() const;
    const std::string& getSpecifier() const;
    // The source index of the last source that took the entry.
    uint32_t getSourceIndex() const { return sourceIndex_; }

    // Whether the specifier stays below the transfer root: relative, without a ".." component.
    static bool isContainedSpecifier(const std::string& specifier);
    // With --relative a source's entries travel under the source's path as given (what follows
    // a "/./" in it), not under its last name; empty when they travel at the transfer root.
    static std::string relativeNameOf(const std::string& givenPath);
    // The name a source's entries travel under when it is not the source's last name: with
    // --relative relativeNameOf; without, the root ("") for a source given as ".", "dir/." or with
    // a trailing separator. None otherwise. What setSource takes as its relativeName.
    static std::optional<std::string> travelNameOf(const std::string& givenPath, bool relative);

protected:
    KivdtiSyncFile(uint32_t sequence, const std::string& specifier);

private:
    // The part of the specifier below a directory source, or false when it is outside it.
    bool _canSetSourceAsDir(const ::_kiv::_rt::KivFile& source, const std::string* relativeName,
                            std::string& part) const;
    bool _canSetSourceAsFile(const ::_kiv::_rt::KivFile& source, const std::string* relativeName) const;

    std::string specifier_;
    bool sourceIndexFixed_ = false;
    uint32_t sourceIndex_ = 0;
    uint16_t abortReason_ = 0;
};

}  // namespace _kiv::driver::transfer::initiator
