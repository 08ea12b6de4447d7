#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "driver/kivd_input_file_list.h"
#include "driver/kivd_operation_file.h"
#include "driver/kivd_wildcards_filename_filter.h"
#include "operations/chattr/kivd_chattr_common.h"

namespace luzo::io {
class LuzoDirectoryHandle;
}  // namespace luzo::io

namespace _kiv::driver::chattr::session {
class KivdChangeAttributeInitiatorSessionAdapter;
}  // namespace _kiv::driver::chattr::session

namespace _kiv::driver::chattr::initiator {

class KivdiChangeAttributeFile;
class KivdiChangeAttributeManager;
class KivdiChangeAttributeTarget;
class KivdiChangeAttributeProperties;

// Module 1: the targets of the request and of trailing requests, wildcard expansion and the
// new files for the modifier.
class KivdiChangeAttributeFinder : public ::_kiv::driver::chattr::KivdChangeAttributeWorker {
public:
    static constexpr const char* CLAZZ = "_kiv::driver::chattr::initiator::KivdiChangeAttributeFinder";
    static constexpr uint8_t MODULE_ = 1;

    KivdiChangeAttributeFinder();
    ~KivdiChangeAttributeFinder() override;

    void setManager(KivdiChangeAttributeManager* manager);
    void setAcceptedQueue(::_kiv::driver::KivdOperationFileQueue* queue);
    // The targets of the request; a relative one without a working directory raises
    // KivdException marked thrown by another reason.
    void setup();
    // On the receiver thread: a further target; KivdException once the list is closed.
    void notifyTarget(const std::string& path);
    void notifyTargetFinished();

    // The next file of the targets, or null (exposed for tests that drive the steps).
    KivdiChangeAttributeFile* _createNextFile();

protected:
    uint8_t _step() override;
    uint8_t _onAborted() override;

private:
    KivdiChangeAttributeManager* _manager() const;
    KivdiChangeAttributeTarget* _makeTarget(const std::string& path, uint32_t index) const;
    bool _offer(KivdiChangeAttributeFile* file);
    // A file of the target that the modifier reports failed with reason, untouched.
    KivdiChangeAttributeFile* _createRefused(KivdiChangeAttributeTarget& target, uint16_t reason);
    KivdiChangeAttributeFile* _createMatch(::_kiv::_rt::KivFile& entry, const std::string& specifier);
    // The matches of the loaded pattern in directory (null: none), listed beneath the areas.
    void _listMatches(const ::_kiv::_rt::KivFile* directory);
    // Whether a match leads to a directory, as "PATTERN/" asks.
    bool _leadsToDirectory(const ::_kiv::_rt::KivFile& entry);

    ::_kiv::driver::KivdInputFileList targets_;
    ::_kiv::driver::KivdWildcardsFilenameFilter filter_;
    KivdiChangeAttributeTarget* wildcardBase_ = nullptr;
    // The matches of the pattern being walked, and the next one to take.
    std::string matchDirectory_;
    std::vector<std::string> matches_;
    size_t nextMatch_ = 0;
    // Whether the pattern being walked has matched an entry yet.
    bool wildcardMatched_ = false;
    // Whether it was written "PATTERN/", matching directories alone.
    bool wildcardDirectories_ = false;
    ::_kiv::driver::KivdOperationFileQueue* accepted_ = nullptr;
    KivdiChangeAttributeManager* manager_ = nullptr;
    std::unique_ptr<KivdiChangeAttributeFile> waitingToPut_;
    KivdiChangeAttributeFile* waitingToOffer_ = nullptr;
};

// Module 2: changes owner, group and mode of each accepted file, walking and following links
// as the options say, every change made through directory descriptors without following a link.
class KivdiChangeAttributeModifier : public ::_kiv::driver::chattr::KivdChangeAttributeWorker {
public:
    static constexpr const char* CLAZZ = "_kiv::driver::chattr::initiator::KivdiChangeAttributeModifier";
    static constexpr uint8_t MODULE_ = 2;
    static constexpr long long QUEUE_WAIT_MICROSECONDS = 16000;

    KivdiChangeAttributeModifier();
    ~KivdiChangeAttributeModifier() override;

    void setManager(KivdiChangeAttributeManager* manager);
    void setSessionInitiator(session::KivdChangeAttributeInitiatorSessionAdapter* adapter);
    void setFinderState(::_kiv::driver::KivdModuleState* state);
    void setQueues(::_kiv::driver::KivdOperationFileQueue* accepted, ::_kiv::driver::KivdOperationFileQueue* changed);

    // What the walk tells of each file it changed (reason 0) or could not change: the name the
    // client sees, the path, the reason. The first report is the accepted file's own.
    using Report = std::function<void(const std::string& shown, const std::string& path, uint16_t reason)>;
    // Changes one accepted file and what its walk reaches, going on past a file it cannot change;
    // raises only when the run is aborted (from report).
    void _modify(KivdiChangeAttributeFile* file, const Report& report);
    // The reason a failure of the change gives the file.
    static uint16_t reasonOf(const ::luzo::_rt::LuzoException& exception);
    static void logFailure(int line, const ::luzo::_rt::LuzoException& exception);

    // The walk's options, derived from the request's for one target.
    struct Walk {
        bool noDereference = false;
        bool ignoreLink = false;
        bool recursive = false;
        bool followCmdLinkDir = false;
        bool followAll = false;
        bool noFollow = false;
    };
    static Walk walkOf(const ::_kiv::driver::chattr::KivdChangeAttributeProperties& properties);

protected:
    uint8_t _step() override;
    uint8_t _onAborted() override;

private:
    // A file of the walk: the directory held that names it, its name there, its path and its name
    // as the client sees it.
    struct Node {
        std::shared_ptr<::luzo::io::LuzoDirectoryHandle> parent;
        std::string name;
        std::string path;
        std::string shown;
    };
    using Ancestors = std::set<std::pair<dev_t, ino_t>>;

    KivdiChangeAttributeManager* _manager() const;
    session::KivdChangeAttributeInitiatorSessionAdapter* _adapter() const;
    // The node of an absolute path whose directories are resolved (the last name is not).
    static Node _nodeOf(const std::string& path, const std::string& shown);
    void _walk(const Node& node, bool top, const Walk& walk, bool followCmdLinkDir, bool viaLink,
               Ancestors& ancestors, const Report& report);
    // The reason of a failed change, reported already; 0 when changed or left alone.
    uint16_t _change(const Node& node, const struct stat& status, bool ignoreLink, const Report& report);
    static void _failed(const std::string& shown, const std::string& path, const ::luzo::_rt::LuzoException& e,
                        const Report& report);
    // False when the file was left alone (a link under ignore-link).
    bool _performModification(const Node& node, const struct stat& status, bool ignoreLink);
    void _acquire(const std::string& path);
    void _acquireLink(const Node& node);
    // The result of the accepted file, or of a further file its walk reached.
    void _finish(KivdiChangeAttributeFile* file, uint16_t reason);
    void _finishEntry(uint32_t sourceIndex, const std::string& shown, const std::string& path, uint16_t reason);
    void _handOn(KivdiChangeAttributeFile* file);
    void _reject(KivdiChangeAttributeFile* file, uint16_t reason);

    ::_kiv::driver::KivdOperationFileQueue* accepted_ = nullptr;
    ::_kiv::driver::KivdOperationFileQueue* changed_ = nullptr;
    ::_kiv::driver::KivdModuleState* finderState_ = nullptr;
    KivdiChangeAttributeManager* manager_ = nullptr;
    session::KivdChangeAttributeInitiatorSessionAdapter* adapter_ = nullptr;
};

// Module 3: notifies the client of each changed file and takes its answers.
class KivdiChangeAttributeRequester : public ::_kiv::driver::chattr::KivdChangeAttributeWorker {
public:
    static constexpr const char* CLAZZ = "_kiv::driver::chattr::initiator::KivdiChangeAttributeRequester";
    static constexpr uint8_t MODULE_ = 3;

    KivdiChangeAttributeRequester();
    ~KivdiChangeAttributeRequester() override;

    void setManager(KivdiChangeAttributeManager* manager);
    void setSessionInitiator(session::KivdChangeAttributeInitiatorSessionAdapter* adapter);
    void setModifierState(::_kiv::driver::KivdModuleState* state);
    ::_kiv::driver::KivdOperationFileQueue& getAcceptedQueue() { return accepted_; }
    ::_kiv::driver::KivdOperationFileQueue& getChangedQueue() { return changed_; }
    size_t getNumberOfAwaited() { return awaiting_.size(); }
    // On the receiver thread: the client's answer; KivdException (reason 0) for a sequence
    // that is not awaited.
    void notifyFileResponse(uint32_t sequence, uint16_t reason);

protected:
    uint8_t _step() override;
    uint8_t _onAborted() override;

private:
    KivdiChangeAttributeManager* _manager() const;
    session::KivdChangeAttributeInitiatorSessionAdapter* _adapter() const;

    ::_kiv::driver::KivdOperationFileQueue accepted_;
    ::_kiv::driver::KivdOperationFileQueue changed_;
    ::_kiv::driver::KivdOperationFileMap awaiting_;
    ::_kiv::driver::KivdModuleState* modifierState_ = nullptr;
    KivdiChangeAttributeManager* manager_ = nullptr;
    session::KivdChangeAttributeInitiatorSessionAdapter* adapter_ = nullptr;
};

}  // namespace _kiv::driver::chattr::initiator
