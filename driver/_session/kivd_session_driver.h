#pragma once

#include <cstdint>
#include <list>
#include <string>

#include "foundation/log/luzo_output_log.h"
#include "protocol/session/kfmp_sess_driver.h"
#include "protocol/session/records/kivd_document_root.h"

namespace _kiv::_rt {
class KivFile;
}  // namespace _kiv::_rt

namespace _kiv::proto {
class KivpSessionProperties;
}  // namespace _kiv::proto

namespace _kiv::driver::_session {

class KivdSessionOperationHandler;

// The per-operation object that owns the driver table and gives the driver's modules read
// access to the negotiated session settings and to a serving side's document-area checks,
// without showing them the session properties. Each driver's session driver derives from it,
// creates its adapter and fills the table.
class KivdSessionDriver {
public:
    static constexpr const char* CLAZZ = "_kiv::driver::_session::KivdSessionDriver";

    using DOC_ACC = ::_kiv::driver::KivdDocumentRoot::DOC_ACC;
    using DOC_RJT_REASON = ::_kiv::driver::KivdDocumentRoot::DOC_RJT_REASON;

    // Neither is owned.
    KivdSessionDriver(::_kiv::proto::KivpSessionProperties* properties, KivdSessionOperationHandler* handler);
    KivdSessionDriver(const KivdSessionDriver&) = delete;
    KivdSessionDriver& operator=(const KivdSessionDriver&) = delete;
    // Frees the table; the operation handler has unloaded it by then.
    virtual ~KivdSessionDriver();

    virtual _KFMP_SESS_DRIVER* getSessionDriverHandle() const { return table_; }

    // Session settings: LuzoIllegalStateException without session properties.
    virtual uint8_t getProtocolVersion() const;
    virtual uint8_t getProtocolVersionNumber() const;
    virtual uint8_t getProtocolVersionRevised() const;
    virtual bool isNoApplicationIO() const;
    virtual uint32_t getNoApplicationIONumberOfFiles() const;
    virtual uint64_t getNoApplicationIOFileSize() const;
    virtual bool isNoApplicationIOUsingSpecialDevices() const;
    virtual bool isNoApplicationIOReadingDevZero() const;
    virtual bool isNoApplicationIOReadingDevZeroViaMmap() const;
    virtual uint32_t getNoApplicationIOTimeToMeasureInSec() const;
    virtual uint16_t getCharacterTransferEncoding() const;
    virtual uint8_t getMessageDigestAlgorithm() const;
    virtual uint16_t getMessageDigestLengthInBits() const;
    virtual uint8_t getCompressorAlgorithm() const;
    virtual uint16_t getCompressorLevel() const;
    virtual bool isContentCompression() const;
    virtual uint8_t getBlockCipherTransformation() const;
    virtual bool isContentSecurity() const;
    virtual const uint8_t* getSharedKeyPtr() const;
    // The caller owns the key (delete[]) and wipes it.
    virtual uint8_t* takeSharedKeyPtr();
    virtual uint16_t getSharedKeyLength() const;
    virtual uint64_t getBufferSize() const;
    virtual const std::string& getUsername() const;
    virtual const std::string& getUserHomeDirectory() const;
    virtual const std::string& getWorkingDirectory() const;
    virtual void setWorkingDirectory(const std::string& directory);
    virtual bool isUserDirecotryFallbackAvailable() const = 0;
    virtual bool isUsingCallbackScript() const;
    virtual const std::string& getCallbackScriptDataStorePath() const;

    // Through the operation handler: LuzoIllegalStateException without one.
    virtual const std::string& getCallbackScriptParameterSavedPath() const;
    virtual const std::string& getCallbackScriptOutputSavedPath() const;
    virtual LUZOLogHandler* getCallbackScriptParameterOutputLogHandler() const;
    virtual LUZOLogHandler* getCallbackScriptOutputOutputLogHandler() const;
    virtual void prepareCallbackResources();

    virtual bool hasUnixUserPermissioin() const;
    virtual uint32_t getUnixUserPermissioinUID() const;
    virtual uint32_t getUnixUserPermissioinGID() const;
    virtual bool isApplyUserPermission() const;
    virtual bool isUsingSessionSecurity() const = 0;
    virtual bool isServer() const = 0;
    virtual bool isAvailableForInteraction() const = 0;
    virtual bool isUsingPrivilegeSeparation() const = 0;
    virtual void queryTransportEndPointDescription(std::string& protocol, std::string& local,
                                                   std::string& foreign) = 0;
    virtual void queryLoginUsernameDescription(std::string& name) = 0;

    // The areas a serving side confines file access to, for opening beneath them; null on a
    // client and where no area is configured. Lives as long as the session.
    virtual const ::_kiv::driver::KivdDocumentRoots* getDocumentRoots() const;
    // Document-area checks of a serving side: whether the file may be used, else the reason.
    virtual bool hasNoChildDirectoryToAcquire() const;
    virtual bool acquire(::_kiv::_rt::KivFile& file, DOC_ACC access, DOC_RJT_REASON& reason);
    virtual bool acquire(::_kiv::_rt::KivFile& file, DOC_ACC access, bool referent, DOC_RJT_REASON& reason);
    virtual bool acquire(::_kiv::_rt::KivFile& file, ::_kiv::_rt::KivFile& other, DOC_RJT_REASON& reason);
    virtual bool acquire(::_kiv::_rt::KivFile& file, bool referent, ::_kiv::_rt::KivFile& other, bool otherReferent,
                         DOC_RJT_REASON& reason);
    virtual bool hasSpecificFilesToAcquire() const;
    virtual bool hasMultipleSpecificFilesToAcquire() const;
    virtual void queryPathsToAcquireAsSpecificFiles(std::list<std::string>& paths) const;
    virtual bool acquireAsSpecificFiles(::_kiv::_rt::KivFile& file, DOC_ACC access, DOC_RJT_REASON& reason);
    virtual bool acquireAsSpecificFiles(::_kiv::_rt::KivFile& file, DOC_ACC access, bool referent,
                                        DOC_RJT_REASON& reason);
    virtual bool acquireAsSpecificFiles(::_kiv::_rt::KivFile& file, ::_kiv::_rt::KivFile& other,
                                        DOC_RJT_REASON& reason);
    virtual bool acquireAsSpecificFiles(::_kiv::_rt::KivFile& file, bool referent, ::_kiv::_rt::KivFile& other,
                                        bool otherReferent, DOC_RJT_REASON& reason);

    void queryMaxBufferSizeLimitParameters(bool& managed, int& factor, bool& encrypted, bool& compressed,
                                           unsigned int& limit);

protected:
    // Takes the table the subclass built (malloc'ed; freed here).
    void _setSessionDriverHandle(_KFMP_SESS_DRIVER* table);
    ::_kiv::proto::KivpSessionProperties* _checkSessionProperties() const;
    KivdSessionOperationHandler* _checkSessOperationHandler() const;
    // What a subclass's adapter is built with: a closing signal on abort only for an operation
    // with a sequence over a version that knows no more messages follow an abort.
    bool _isClosingSignalOnAbort() const;
    // specific chooses the specific-files check over the document-area one.
    bool _acquire(::_kiv::_rt::KivFile& file, DOC_ACC access, bool referent, DOC_RJT_REASON& reason, bool specific);
    bool _acquire(::_kiv::_rt::KivFile& file, bool referent, ::_kiv::_rt::KivFile& other, bool otherReferent,
                  DOC_RJT_REASON& reason, bool specific);

private:
    ::_kiv::proto::KivpSessionProperties* properties_ = nullptr;
    _KFMP_SESS_DRIVER* table_ = nullptr;  // Owned (malloc): freed when replaced and by the destructor.
    KivdSessionOperationHandler* handler_ = nullptr;
};

}  // namespace _kiv::driver::_session
