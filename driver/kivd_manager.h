#pragma once

#include <sys/time.h>

#include <atomic>
#include <cstdint>
#include <list>
#include <memory>
#include <mutex>
#include <string>

#include "protocol/session/kivd_access_rights_token.h"
#include "protocol/session/records/kivd_document_root.h"

namespace _kiv::_rt {
class KivFile;
}  // namespace _kiv::_rt

namespace _kiv::driver {

class KivdModuleState;
class KivdProperties;
class KivdStringConverter;

namespace _session {
class KivdSessionAdapter;
class KivdSessionDriver;
}  // namespace _session

// The root of every operation driver's manager: the load/unload lifecycle, the first-write-wins
// record of the operation's reasons, the abort request, the FIN flags, the facts taken from the
// session at set-up, the serving side's access-rights token, the bound session adapter and the
// questions to the document areas. One lock guards the transitions, flags and reason setters;
// the getters read without it.
class KivdManager {
public:
    static constexpr const char* CLAZZ = "_kiv::driver::KivdManager";

    static constexpr uint8_t STATE_UNLOADED_ = 1;
    static constexpr uint8_t STATE_LOADING_ = 2;
    static constexpr uint8_t STATE_LOADED_ = 3;
    static constexpr uint8_t STATE_UNLOADING_ = 4;

    using DOC_ACC = KivdDocumentRoot::DOC_ACC;
    using DOC_RJT_REASON = KivdDocumentRoot::DOC_RJT_REASON;

    KivdManager();
    KivdManager(const KivdManager&) = delete;
    KivdManager& operator=(const KivdManager&) = delete;
    virtual ~KivdManager();

    virtual bool isLoading() const { return state_ == STATE_LOADING_; }
    virtual bool isLoaded() const { return state_ == STATE_LOADED_; }
    virtual bool isUnloading() const { return state_ == STATE_UNLOADING_; }
    virtual bool isUnloaded() const { return state_ == STATE_UNLOADED_; }
    // Each raises KivdException (reason 0), the state unchanged, from any but its one state.
    virtual void notifyLoading();
    virtual void notifyLoaded();
    virtual void notifyUnloading();
    virtual void notifyUnloaded();
    virtual void notifyFinReceived();
    virtual void notifyFinSent();
    virtual void notifyBegin() = 0;
    virtual void notifyCompleted() = 0;
    // 0 asks the tool to report the reason already recorded.
    virtual void notifyFailure(unsigned short reason) = 0;
    virtual void onModuleFinished(unsigned char module, unsigned char status, KivdModuleState& state) = 0;
    // False, sending nothing, when the version lacks module control.
    virtual bool notifyModuleFinishedNormally(unsigned char module);
    virtual unsigned short getReason() const { return reason_; }
    virtual unsigned short getReasonAborting() const { return reasonAborting_; }
    virtual unsigned short getAbortReason() const { return abortReason_; }
    virtual unsigned short getReasonNotified() const { return reasonNotified_; }
    // LuzoIllegalArgumentException for 0; false when an abort was already asked or nothing was
    // queued.
    virtual bool abort(unsigned short reason);
    virtual void completeAbort(unsigned short reason);
    virtual void failAbort(unsigned short reason);
    virtual void setAbort(unsigned short reason);
    virtual uint64_t getInitialHeaderBlockSize() const = 0;
    virtual uint64_t getMaximumHeaderBlockSize() const = 0;
    virtual const std::string& getUsername() const { return username_; }
    virtual const std::string& getCurrentDirectory() const { return currentDirectory_; }
    virtual const std::string& getHomeDirectory() const { return homeDirectory_; }
    virtual bool isAvailableForInteraction() const = 0;
    virtual bool isUsingSessionSecurity() const = 0;
    virtual bool isUsingPrivilegeSeparation() const = 0;
    virtual uint8_t getProtocolVersion() const { return protocolVersion_; }
    virtual bool supportsOperationModuleControl() const { return _supportsOperationModuleControl(); }
    virtual bool hasAccessRightsToken() const { return token_ != nullptr; }
    virtual KivdAccessRightsToken* getAccessRightsToken() const { return token_.get(); }
    virtual bool hasNoChildDirectoryToAcquire() const;

    // The areas file access is opened beneath on a serving side; null without a session driver,
    // on a client, or with no area.
    const KivdDocumentRoots* getDocumentRoots() const;
    // The document-area questions: true when the file may be used, else the reason is set.
    virtual bool acquire(::_kiv::_rt::KivFile& file, DOC_ACC access, DOC_RJT_REASON& reason);
    virtual bool acquire(::_kiv::_rt::KivFile& file, DOC_ACC access, bool referent, DOC_RJT_REASON& reason);
    virtual bool acquireWriteFile(::_kiv::_rt::KivFile& file, DOC_RJT_REASON& reason);
    // The same, for a caller that has just looked: whether the file is there (a dangling link
    // counts) and whether its parent directory is; nothing is looked up by name again.
    bool acquireWriteFile(::_kiv::_rt::KivFile& file, bool exists, bool parentExists, DOC_RJT_REASON& reason);
    virtual bool acquireDelete(::_kiv::_rt::KivFile& file, DOC_RJT_REASON& reason);
    virtual bool acquireMkdirs(::_kiv::_rt::KivFile& file, DOC_RJT_REASON& reason);
    virtual bool acquireCreate(::_kiv::_rt::KivFile& file, DOC_RJT_REASON& reason);
    virtual bool acquireReferPath(::_kiv::_rt::KivFile& file, DOC_RJT_REASON& reason);
    virtual bool acquireList(::_kiv::_rt::KivFile& file, bool followLinks, DOC_RJT_REASON& reason);
    virtual bool acquireOverwrite(::_kiv::_rt::KivFile& file, bool checkFile, DOC_RJT_REASON& reason);
    virtual bool acquire(::_kiv::_rt::KivFile& file, ::_kiv::_rt::KivFile& other, DOC_RJT_REASON& reason);
    virtual bool acquire(::_kiv::_rt::KivFile& file, bool referent, ::_kiv::_rt::KivFile& other, bool otherReferent,
                         DOC_RJT_REASON& reason);
    virtual bool hasSpecificFilesToAcquire() const;
    // The directory that judges an entry that is only named or replaced, never followed (a link
    // that travels or is replaced as a link): where it lies, not where it leads. Nothing when the
    // areas list their files, which judge every name itself, or when the entry has no parent.
    std::unique_ptr<::_kiv::_rt::KivFile> directoryJudging(const ::_kiv::_rt::KivFile& entry) const;
    virtual bool hasMultipleSpecificFilesToAcquire() const;
    virtual void queryPathsToAcquireAsSpecificFiles(std::list<std::string>& paths) const;
    virtual bool acquireAsSpecificFiles(::_kiv::_rt::KivFile& file, DOC_ACC access, DOC_RJT_REASON& reason);
    virtual bool acquireAsSpecificFiles(::_kiv::_rt::KivFile& file, DOC_ACC access, bool referent,
                                        DOC_RJT_REASON& reason);
    virtual bool acquireAsSpecificFiles(::_kiv::_rt::KivFile& file, ::_kiv::_rt::KivFile& other,
                                        DOC_RJT_REASON& reason);
    virtual bool acquireAsSpecificFiles(::_kiv::_rt::KivFile& file, bool referent, ::_kiv::_rt::KivFile& other,
                                        bool otherReferent, DOC_RJT_REASON& reason);

    const std::string& getTransportEndPointProto() const { return transportProto_; }
    const std::string& getTransportEndPointLocal() const { return transportLocal_; }
    const std::string& getTransportEndPointForeign() const { return transportForeign_; }
    const std::string& getLoginUsername() const { return loginUsername_; }
    // Whether the session's transfer encoding carries the text unchanged; true before a converter
    // is bound.
    bool carriesText(const std::string& text) const;
    // The name a file may be told to the client by: the name itself when the transfer encoding
    // carries it, else escaped (to ASCII when the escaped form is not carried either).
    std::string carriedName(const std::string& name) const;

protected:
    virtual uint8_t _getState() const { return state_; }
    virtual bool _isFinReceived() const { return finReceived_; }
    virtual bool _isFinSent() const { return finSent_; }
    virtual void _setStringConverter(KivdStringConverter* converter) { converter_ = converter; }
    virtual void _setReason(unsigned short reason);
    virtual void _setAbortReason(unsigned short reason);
    virtual void _setReasonNotified(unsigned short reason);
    // Runs with the manager's lock held: must not call back into a locking operation.
    virtual bool _abortRequestReset(unsigned short reason) = 0;
    virtual void _onAbortCompleted() = 0;
    virtual void _onAbortSet() = 0;
    virtual void __setReason(unsigned short reason) { reason_ = reason; }
    virtual void __setAbortReason(unsigned short reason) { abortReason_ = reason; }
    virtual void __setReasonNotified(unsigned short reason) { reasonNotified_ = reason; }
    // True exactly once.
    virtual bool _acquireToNotifyFinishing();
    virtual void _setup(_session::KivdSessionDriver* sessionDriver, KivdProperties& properties, DOC_ACC access);
    virtual bool _acquire(::_kiv::_rt::KivFile& file, DOC_ACC access, bool referent, DOC_RJT_REASON& reason);
    virtual bool _acquire(::_kiv::_rt::KivFile& file, bool referent, ::_kiv::_rt::KivFile& other, bool otherReferent,
                          DOC_RJT_REASON& reason);
    virtual bool _acquireAsSpecificFiles(::_kiv::_rt::KivFile& file, DOC_ACC access, bool referent,
                                         DOC_RJT_REASON& reason);
    virtual bool _acquireAsSpecificFiles(::_kiv::_rt::KivFile& file, bool referent, ::_kiv::_rt::KivFile& other,
                                         bool otherReferent, DOC_RJT_REASON& reason);
    // LuzoNullPointerException for null, LuzoIllegalStateException when one is bound.
    virtual void _bind(_session::KivdSessionAdapter* adapter);
    virtual void _setSessionAdapter(_session::KivdSessionAdapter* adapter) { adapter_ = adapter; }
    virtual bool _supportsOperationModuleControl() const { return moduleControl_; }

    _session::KivdSessionAdapter* _checkSessAdapter() const;
    _session::KivdSessionDriver* _checkSessDriver() const;
    KivdAccessRightsToken* _checkArToken() const;
    KivdStringConverter* _getStringConverter() const { return converter_; }
    void _queryMaxBufferSizeLimitParameters(bool& managed, int& factor, bool& encrypted, bool& compressed,
                                            unsigned& limit);
    void _setupDocumentRoots(DOC_ACC access) { _determineDirectories(access); }
    void _determineDirectories(DOC_ACC access);
    void _determineDirectoriesAsServer(DOC_ACC access);
    void _determineDirectoriesAsClient(DOC_ACC access);

private:
    enum class Parent { FILE_ITSELF, NEAREST_EXISTING };
    void _transition(uint8_t from, uint8_t to, const char* line, timeval& stamp, const char* clockFailure);
    // Asks about the file when `itself` holds, else its nearest existing parent; a serving side
    // refuses (with the line) a file with none, a client lets it pass.
    bool _acquireNearest(::_kiv::_rt::KivFile& file, bool itself, DOC_ACC access, bool referent,
                         DOC_RJT_REASON& reason, const char* rejected);
    // No area can refuse the file: a client has none, and without any a serving side refuses
    // only a file with no existing parent, which an absolute path always has ("/").
    bool _passesWithoutAreas(const ::_kiv::_rt::KivFile& file) const;

    mutable std::mutex mutex_;
    std::atomic<uint8_t> state_ {STATE_UNLOADED_};
    timeval loadStarted_ {};
    timeval loadFinished_ {};
    timeval unloadStarted_ {};
    timeval unloadFinished_ {};
    std::atomic<bool> finReceived_ {false};
    std::atomic<bool> finSent_ {false};
    std::atomic<unsigned short> reasonNotified_ {0};
    std::atomic<unsigned short> reasonAborting_ {0};
    std::atomic<unsigned short> abortReason_ {0};
    std::atomic<unsigned short> reason_ {0};
    bool finishingNotified_ = false;
    KivdStringConverter* converter_ = nullptr;
    _session::KivdSessionDriver* sessionDriver_ = nullptr;
    std::string username_;
    std::string currentDirectory_;
    std::string homeDirectory_;
    uint8_t protocolVersion_ = 0;
    bool moduleControl_ = false;
    std::unique_ptr<KivdAccessRightsToken> token_;
    std::string transportProto_;
    std::string transportLocal_;
    std::string transportForeign_;
    std::string loginUsername_;
    _session::KivdSessionAdapter* adapter_ = nullptr;
};

}  // namespace _kiv::driver
